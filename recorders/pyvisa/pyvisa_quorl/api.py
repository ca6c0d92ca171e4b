"""The table of the VISA API (recorders/visa-api.json), as the recorder reads it.

The file is shipped inside the package (a link to the repository's one table
here, a copy once installed), so that an installed recorder needs nothing else.
"""

import json
import os
from dataclasses import dataclass, field
from typing import Dict, List, Optional

API_TYPE_VISA = 3

# Addresses of a 64-bit program.
ADDRESS_SIZE = 8


@dataclass(frozen=True)
class Type:
    name: str
    code: int
    size: int
    to: Optional[str] = None  # pointer and array types: the type behind them


@dataclass(frozen=True)
class Param:
    name: str
    type: str
    dir: str  # "in", "out" or "inout"
    count: Optional[str] = None  # buffers: the parameter that gives the length
    filled: Optional[str] = None  # out-buffers: the parameter the call fills

    @property
    def writes(self) -> bool:
        return self.dir in ("out", "inout")


@dataclass(frozen=True)
class Function:
    name: str
    id: int
    params: List[Param] = field(default_factory=list)


@dataclass
class Api:
    types: Dict[str, Type]
    functions: Dict[str, Function]
    attributes: Dict[int, str]  # attribute code -> the VISA type of its value

    def type_of_attribute(self, code: int) -> Optional[Type]:
        name = self.attributes.get(code & 0xFFFFFFFF)
        return self.types.get(name) if name else None


def _int(text) -> int:
    return text if isinstance(text, int) else int(text, 0)


def table_path() -> str:
    return os.path.join(os.path.dirname(os.path.abspath(__file__)), "visa-api.json")


def load(path: Optional[str] = None) -> Api:
    with open(path or table_path(), encoding="utf-8") as f:
        table = json.load(f)
    types = {
        row["type"]: Type(row["type"], row["code"], row["size"], row.get("to"))
        for row in table["types"]
    }
    functions = {}
    # A backend's own operations (not VISA functions) are recorded the same way.
    for row in table["functions"] + table.get("operations", []):
        params = [
            Param(p["name"], p["type"], p["dir"], p.get("count"), p.get("filled"))
            for p in row["params"]
        ]
        functions[row["name"]] = Function(row["name"], _int(row["id"]), params)
    attributes = {_int(row["id"]): row["type"] for row in table["attributes"]}
    return Api(types, functions, attributes)
