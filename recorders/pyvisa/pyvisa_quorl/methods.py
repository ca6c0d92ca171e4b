"""Which VISA function each method of PyVISA's VisaLibraryBase is.

One row a method: its name; the VISA function it performs; the function it
performs when called with extended=True (the 64-bit offset forms), or "-";
the function's parameters that the method's own parameters give, in the
method's order (without `extended`); and the parameters whose values the
method returns before its status, in the order it returns them ("-" for a
returned value that is not recorded). Parameters named in neither are what
the call's buffers imply: a buffer's count, or how much of it the call filled.

Methods that only pick one of these by a width (read_memory, move_in, peek,
...) are not rows: the method they call is recorded instead.
"""

# fmt: off
METHODS = [
    # method                          function              extended              arguments                                                         results
    ("open_default_resource_manager", "viOpenDefaultRM",    "-",                  "",                                                               "vi"),
    ("_find_resources",               "viFindRsrc",         "-",                  "sesn expr",                                                      "vi retCnt desc"),
    ("_find_next",                    "viFindNext",         "-",                  "vi",                                                             "desc"),
    ("parse_resource",                "viParseRsrc",        "-",                  "rmSesn rsrcName",                                                "intfType intfNum"),
    ("parse_resource_extended",       "viParseRsrcEx",      "-",                  "rmSesn rsrcName",                                                "intfType intfNum rsrcClass expandedUnaliasedName aliasIfExists"),
    ("open",                          "viOpen",             "-",                  "sesn name mode timeout",                                         "vi"),
    ("close",                         "viClose",            "-",                  "vi",                                                             ""),
    ("set_attribute",                 "viSetAttribute",     "-",                  "vi attrName attrValue",                                          ""),
    ("get_attribute",                 "viGetAttribute",     "-",                  "vi attrName",                                                    "attrValue"),
    ("status_description",            "viStatusDesc",       "-",                  "vi status",                                                      "desc"),
    ("terminate",                     "viTerminate",        "-",                  "vi degree jobId",                                                ""),
    ("lock",                          "viLock",             "-",                  "vi lockType timeout requestedKey",                               "accessKey"),
    ("unlock",                        "viUnlock",           "-",                  "vi",                                                             ""),
    ("enable_event",                  "viEnableEvent",      "-",                  "vi eventType mechanism context",                                 ""),
    ("disable_event",                 "viDisableEvent",     "-",                  "vi eventType mechanism",                                         ""),
    ("discard_events",                "viDiscardEvents",    "-",                  "vi eventType mechanism",                                         ""),
    ("wait_on_event",                 "viWaitOnEvent",      "-",                  "vi inEventType timeout",                                         "outEventType outContext"),
    ("install_handler",               "viInstallHandler",   "-",                  "vi eventType handler userHandle",                                "-"),
    ("uninstall_handler",             "viUninstallHandler", "-",                  "vi eventType handler userHandle",                                ""),
    ("read",                          "viRead",             "-",                  "vi cnt",                                                         "buf"),
    ("read_asynchronously",           "viReadAsync",        "-",                  "vi cnt",                                                         "- jobId"),
    ("read_to_file",                  "viReadToFile",       "-",                  "vi filename cnt",                                                "retCnt"),
    ("write",                         "viWrite",            "-",                  "vi buf",                                                         "retCnt"),
    ("write_asynchronously",          "viWriteAsync",       "-",                  "vi buf",                                                         "jobId"),
    ("write_from_file",               "viWriteFromFile",    "-",                  "vi filename cnt",                                                "retCnt"),
    ("assert_trigger",                "viAssertTrigger",    "-",                  "vi protocol",                                                    ""),
    ("read_stb",                      "viReadSTB",          "-",                  "vi",                                                             "status"),
    ("clear",                         "viClear",            "-",                  "vi",                                                             ""),
    ("set_buffer",                    "viSetBuf",           "-",                  "vi mask size",                                                   ""),
    ("flush",                         "viFlush",            "-",                  "vi mask",                                                        ""),
    ("buffer_write",                  "viBufWrite",         "-",                  "vi buf",                                                         "retCnt"),
    ("buffer_read",                   "viBufRead",          "-",                  "vi cnt",                                                         "buf"),
    ("in_8",                          "viIn8",              "viIn8Ex",            "vi space offset",                                                "val8"),
    ("in_16",                         "viIn16",             "viIn16Ex",           "vi space offset",                                                "val16"),
    ("in_32",                         "viIn32",             "viIn32Ex",           "vi space offset",                                                "val32"),
    ("in_64",                         "viIn64",             "viIn64Ex",           "vi space offset",                                                "val64"),
    ("out_8",                         "viOut8",             "viOut8Ex",           "vi space offset val8",                                           ""),
    ("out_16",                        "viOut16",            "viOut16Ex",          "vi space offset val16",                                          ""),
    ("out_32",                        "viOut32",            "viOut32Ex",          "vi space offset val32",                                          ""),
    ("out_64",                        "viOut64",            "viOut64Ex",          "vi space offset val64",                                          ""),
    ("move_in_8",                     "viMoveIn8",          "viMoveIn8Ex",        "vi space offset length",                                         "buf8"),
    ("move_in_16",                    "viMoveIn16",         "viMoveIn16Ex",       "vi space offset length",                                         "buf16"),
    ("move_in_32",                    "viMoveIn32",         "viMoveIn32Ex",       "vi space offset length",                                         "buf32"),
    ("move_in_64",                    "viMoveIn64",         "viMoveIn64Ex",       "vi space offset length",                                         "buf64"),
    ("move_out_8",                    "viMoveOut8",         "viMoveOut8Ex",       "vi space offset length buf8",                                    ""),
    ("move_out_16",                   "viMoveOut16",        "viMoveOut16Ex",      "vi space offset length buf16",                                   ""),
    ("move_out_32",                   "viMoveOut32",        "viMoveOut32Ex",      "vi space offset length buf32",                                   ""),
    ("move_out_64",                   "viMoveOut64",        "viMoveOut64Ex",      "vi space offset length buf64",                                   ""),
    ("move",                          "viMove",             "-",                  "vi srcSpace srcOffset srcWidth destSpace destOffset destWidth srcLength", ""),
    ("move_asynchronously",           "viMoveAsync",        "-",                  "vi srcSpace srcOffset srcWidth destSpace destOffset destWidth srcLength", "jobId"),
    ("map_address",                   "viMapAddress",       "-",                  "vi mapSpace mapOffset mapSize access suggested",                 "address"),
    ("unmap_address",                 "viUnmapAddress",     "-",                  "vi",                                                             ""),
    ("peek_8",                        "viPeek8",            "-",                  "vi address",                                                     "val8"),
    ("peek_16",                       "viPeek16",           "-",                  "vi address",                                                     "val16"),
    ("peek_32",                       "viPeek32",           "-",                  "vi address",                                                     "val32"),
    ("peek_64",                       "viPeek64",           "-",                  "vi address",                                                     "val64"),
    ("poke_8",                        "viPoke8",            "-",                  "vi address val8",                                                ""),
    ("poke_16",                       "viPoke16",           "-",                  "vi address val16",                                               ""),
    ("poke_32",                       "viPoke32",           "-",                  "vi address val32",                                               ""),
    ("poke_64",                       "viPoke64",           "-",                  "vi address val64",                                               ""),
    ("memory_allocation",             "viMemAlloc",         "viMemAllocEx",       "vi size",                                                        "offset"),
    ("memory_free",                   "viMemFree",          "viMemFreeEx",        "vi offset",                                                      ""),
    ("gpib_control_ren",              "viGpibControlREN",   "-",                  "vi mode",                                                        ""),
    ("gpib_control_atn",              "viGpibControlATN",   "-",                  "vi mode",                                                        ""),
    ("gpib_send_ifc",                 "viGpibSendIFC",      "-",                  "vi",                                                             ""),
    ("gpib_command",                  "viGpibCommand",      "-",                  "vi cmd",                                                         "retCnt"),
    ("gpib_pass_control",             "viGpibPassControl",  "-",                  "vi primAddr secAddr",                                            ""),
    ("vxi_command_query",             "viVxiCommandQuery",  "-",                  "vi mode cmd",                                                    "response"),
    ("assert_utility_signal",         "viAssertUtilSignal", "-",                  "vi line",                                                        ""),
    ("assert_interrupt_signal",       "viAssertIntrSignal", "-",                  "vi mode statusID",                                               ""),
    ("map_trigger",                   "viMapTrigger",       "-",                  "vi trigSrc trigDest mode",                                       ""),
    ("unmap_trigger",                 "viUnmapTrigger",     "-",                  "vi trigSrc trigDest",                                            ""),
    ("usb_control_out",               "viUsbControlOut",    "-",                  "vi bmRequestType bRequest wValue wIndex buf",                    ""),
    ("usb_control_in",                "viUsbControlIn",     "-",                  "vi bmRequestType bRequest wValue wIndex wLength",                "buf"),
    # A backend's own operation, not a VISA function.
    ("list_resources",                "list_resources",     "-",                  "sesn expr",                                                      "rsrcList"),
]
# fmt: on
