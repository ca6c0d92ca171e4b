#include "view/server/view_server.h"

#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "quorl/command_line/decimal_argument.h"
#include "quorl/io/json_writer.h"
#include "quorl/io/listening_socket.h"
#include "view/capture_view.h"
#include "view/server/access_token.h"
#include "view/server/page_files.h"

namespace quorl {

namespace {

constexpr std::string_view kCookie = "quorl_token";
// The most rows and exported calls one request may ask for.
constexpr int64_t kMaxRows = 1000;
constexpr int64_t kMaxExportCalls = 10000;
constexpr int64_t kMaxNumber = 0xFFFFFFFF;
// An export goes out in pieces of about this many bytes.
constexpr size_t kExportPiece = 1 << 20;
// The longest text argument (a search, a filter), in bytes.
constexpr size_t kMaxText = 4096;

// The page runs only its own scripts and styles, and talks only to this
// server.
constexpr const char* kPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
    "img-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

void Reply(HttpResponse& response, int status, std::string_view message) {
  std::string body;
  JsonWriter(body).BeginObject().Key("error").String(message).EndObject();
  response.status = status;
  response.Header("Content-Type", "application/json");
  response.body = body + "\n";
}

void Content(HttpResponse& response, std::string body, std::string type) {
  response.Header("Content-Type", std::move(type));
  response.body = std::move(body);
}

// The token of the request's cookie, if it has one.
std::optional<std::string_view> CookieToken(const HttpRequest& request) {
  for (const auto& [name, value] : request.headers) {
    if (name != "cookie") continue;
    std::string_view cookies = value;
    while (!cookies.empty()) {
      const size_t end = cookies.find(';');
      std::string_view cookie = cookies.substr(0, end);
      cookies = end == std::string_view::npos ? std::string_view() : cookies.substr(end + 1);
      while (!cookie.empty() && cookie.front() == ' ') cookie.remove_prefix(1);
      if (cookie.size() > kCookie.size() && cookie.substr(0, kCookie.size()) == kCookie &&
          cookie[kCookie.size()] == '=')
        return cookie.substr(kCookie.size() + 1);
    }
  }
  return std::nullopt;
}

// Where the trade of the token for the cookie leads: the path asked for
// when it is a plain one of this server, else the page. A browser takes
// "//host", "/\\host" and "/<TAB>/host" all for another site.
std::string LocalPath(const std::string& path) {
  const bool plain = path.size() >= 1 && path[0] == '/' && (path.size() == 1 || path[1] != '/') &&
                     path.find_first_not_of(
                         "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._-") ==
                         std::string::npos;
  return plain ? path : "/";
}

// UTF-8 of characters up to U+00FF as their bytes; any other text as it is.
std::string Bytes(const std::string& text) {
  std::string bytes;
  for (size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
      bytes += static_cast<char>(byte);
    } else if ((byte == 0xC2 || byte == 0xC3) && at + 1 < text.size() &&
               (static_cast<unsigned char>(text[at + 1]) & 0xC0) == 0x80) {
      bytes += static_cast<char>(((byte & 0x03) << 6) | (text[++at] & 0x3F));
    } else {
      return text;
    }
  }
  return bytes;
}

// The arguments of an API request, each checked: a name that is not known,
// given twice, or a value that is not a decimal number in its range makes
// the request bad.
class Arguments {
 public:
  Arguments(const HttpRequest& request, std::initializer_list<std::string_view> known)
      : m_request(request) {
    for (const auto& [name, value] : request.query) {
      bool found = false;
      for (const std::string_view want : known) found = found || name == want;
      if (!found) {
        Fail("unknown argument \"" + name + "\"");
      } else if (request.ParamCount(name) > 1) {
        Fail("argument \"" + name + "\" given more than once");
      }
    }
  }

  std::optional<int64_t> Number(const char* name, int64_t min, int64_t max,
                                std::optional<int64_t> otherwise = std::nullopt) {
    const auto text = m_request.Param(name);
    if (!text) {
      if (!otherwise) Fail(std::string("argument \"") + name + "\" is missing");
      return otherwise;
    }
    std::string error;
    const auto value = ParseDecimal(name, std::string(*text), min, max, error);
    if (!value) Fail(error);
    return value;
  }

  // A text argument, as bytes: the page writes characters U+0000 to U+00FF
  // (those of the capture's texts, as the API gives them) in UTF-8, each
  // of which stands for one byte again.
  std::optional<std::string> Text(const char* name, bool required) {
    const auto found = m_request.Param(name);
    if (!found) {
      if (required) Fail(std::string("argument \"") + name + "\" is missing");
      return std::nullopt;
    }
    const std::string value(*found);
    if (value.size() > kMaxText) {
      Fail(std::string("argument \"") + name + "\" is longer than " + std::to_string(kMaxText) +
           " bytes");
      return std::nullopt;
    }
    return Bytes(value);
  }

  // The filter argument, parsed; a bad expression makes the request bad.
  std::optional<tViewFilter> Filter() {
    const auto expression = Text("filter", false);
    if (!expression) return std::nullopt;
    std::string message;
    auto filter = CallFilter::Parse(*expression, message);
    if (!filter) {
      Fail("filter: " + message);
      return std::nullopt;
    }
    return tViewFilter{*expression, std::move(*filter)};
  }

  // True when every argument was good; else the reply says why.
  bool Good(HttpResponse& response) const {
    if (m_error.empty()) return true;
    Reply(response, 400, m_error);
    return false;
  }

 private:
  void Fail(std::string error) {
    if (m_error.empty()) m_error = std::move(error);
  }

  const HttpRequest& m_request;
  std::string m_error;
};

std::optional<int> AsInt(const std::optional<int64_t>& value) {
  if (!value) return std::nullopt;
  return static_cast<int>(*value);
}

}  // namespace

ViewServer::ViewServer(CaptureView& view, ViewServerOptions options, HttpServerOptions http)
    : m_view(view),
      m_options(std::move(options)),
      m_server(
          [this, &http] {
            http.address = m_options.address;
            http.port = m_options.port;
            return http;
          }(),
          [this](const HttpRequest& request, HttpResponse& response) {
            Handle(request, response);
          }) {}

ViewServer::~ViewServer() {
  Stop();
  RemoveLaunchFile();
}

int ViewServer::Bind() {
  m_port = m_server.Bind();
  if (m_port < 0) return -1;
  // An IPv6 address stands in brackets in a URL and a Host header.
  m_host = HostAndPort(m_options.address, m_port);
  m_origin = "http://" + m_host;
  return m_port;
}

bool ViewServer::Serve() {
  return m_port >= 0 && m_server.Serve();
}

void ViewServer::Stop() {
  m_server.Stop();
}

std::string ViewServer::Url() const {
  return m_origin + "/?token=" + m_options.token;
}

void ViewServer::SetLaunchFile(std::string path, std::chrono::seconds life) {
  m_launchFile = std::move(path);
  const auto until = std::chrono::steady_clock::now() + life;
  m_server.SetTicker([this, until] {
    if (std::chrono::steady_clock::now() < until) return true;
    RemoveLaunchFile();
    return false;
  });
}

void ViewServer::RemoveLaunchFile() {
  if (m_launchFile.empty()) return;
  unlink(m_launchFile.c_str());
  m_launchFile.clear();
}

void ViewServer::Handle(const HttpRequest& request, HttpResponse& response) {
  static constexpr std::pair<const char*, const char*> kHeaders[] = {
      {"Content-Security-Policy", kPolicy      },
      {"X-Content-Type-Options",  "nosniff"    },
      {"Referrer-Policy",         "no-referrer"},
      {"Cache-Control",           "no-store"   },
      {"X-Frame-Options",         "DENY"       },
  };
  for (const auto& [name, value] : kHeaders) response.Header(name, value);

  // A page of another site whose name is made to lead here names that site
  // in its Host header: whatever it carries, it is refused.
  if (request.Header("host") != m_host) return Reply(response, 403, "wrong Host header");
  if (const auto token = request.Param("token")) {
    if (!SameToken(*token, m_options.token)) return Reply(response, 403, "wrong token");
    // The token has done its work: the file that carried it goes.
    RemoveLaunchFile();
    // The token goes into a cookie that no script reads and no other site
    // sends, and out of the address bar.
    response.Header("Set-Cookie", std::string(kCookie) + "=" + m_options.token +
                                      "; HttpOnly; SameSite=Strict; Path=/");
    const std::string path = LocalPath(request.path);
    const auto site = request.Header("sec-fetch-site");
    if (site && *site != "none" && *site != "same-origin") {
      // Led here from elsewhere (the launch file): a browser sends no
      // SameSite=Strict cookie along a redirect from there, so the page
      // leads on to the path itself.
      response.status = 200;
      return Content(response,
                     "<!DOCTYPE html><meta http-equiv=\"refresh\" content=\"0; url=" + path +
                         "\"><title>quorl view</title>\n",
                     "text/html; charset=utf-8");
    }
    response.status = 303;
    response.Header("Location", path);
    return;
  }
  const auto cookie = CookieToken(request);
  if (!cookie || !SameToken(*cookie, m_options.token)) return Reply(response, 403, "no token");

  if (request.path.rfind("/api/", 0) == 0) {
    // Another page, even one of this host on another port (the same site,
    // which the browser sends the cookie from), may not use the API: its
    // requests name their origin, or where they come from.
    const auto origin = request.Header("origin");
    const auto site = request.Header("sec-fetch-site");
    if ((origin && *origin != m_origin) || (site && *site != "same-origin" && *site != "none"))
      return Reply(response, 403, "a request of another page");
    return Api(request, response);
  }
  size_t count = 0;
  const tPageFile* files = PageFiles(count);
  for (size_t index = 0; index < count; ++index) {
    const tPageFile& file = files[index];
    if (request.path != file.path || request.method != "GET") continue;
    return Content(response, std::string(file.body), std::string(file.type) + "; charset=utf-8");
  }
  Reply(response, 404, "not found");
}

void ViewServer::Api(const HttpRequest& request, HttpResponse& response) {
  const std::string& path = request.path;
  const bool get = request.method == "GET";
  if (path == "/api/state" && get) {
    Arguments arguments(request, {});
    if (!arguments.Good(response)) return;
    std::string state = m_view.StateJson();
    // The filter of the command line, which the page starts with.
    state.pop_back();
    state += ", ";
    JsonWriter json(state);
    json.Key("filter").String(m_options.filter);
    state += "}\n";
    return Content(response, std::move(state), "application/json");
  }

  if (path == "/api/rows" && get) {
    Arguments arguments(request, {"from", "count", "filter"});
    const auto from = arguments.Number("from", 1, kMaxNumber);
    const auto count = arguments.Number("count", 1, kMaxRows);
    const auto filter = arguments.Filter();
    if (!arguments.Good(response)) return;
    return Content(response,
                   m_view.RowsJson(static_cast<unsigned>(*from), static_cast<unsigned>(*count),
                                   filter ? &*filter : nullptr) +
                       "\n",
                   "application/json");
  }

  if (path == "/api/talk" && get) {
    Arguments arguments(request, {"from", "count"});
    const auto from = arguments.Number("from", 1, kMaxNumber);
    const auto count = arguments.Number("count", 1, kMaxRows);
    if (!arguments.Good(response)) return;
    return Content(
        response,
        m_view.TalkJson(static_cast<unsigned>(*from), static_cast<unsigned>(*count)) + "\n",
        "application/json");
  }

  if (path == "/api/find" && get) {
    Arguments arguments(request, {"text", "from", "direction", "filter"});
    const auto text = arguments.Text("text", true);
    const auto from = arguments.Number("from", 0, kMaxNumber);
    const auto direction = arguments.Text("direction", false);
    const auto filter = arguments.Filter();
    if (direction && *direction != "next" && *direction != "previous")
      return Reply(response, 400, "direction must be next or previous");
    if (!arguments.Good(response)) return;
    const bool next = !direction || *direction == "next";
    return Content(
        response,
        m_view.FindJson(*text, static_cast<unsigned>(*from), next, filter ? &*filter : nullptr) +
            "\n",
        "application/json");
  }

  // Showing a sheet, and acting on it: the same steps as `props`.
  if (path == "/api/sheet" && (get || request.method == "POST")) {
    const bool acting = !get;
    Arguments arguments = acting ? Arguments(request, {"n", "page", "buffer", "click"})
                                 : Arguments(request, {"n", "page"});
    const auto number = arguments.Number("n", 1, kMaxNumber);
    const auto page = arguments.Number("page", 0, 1000, -1);
    const auto buffer = acting ? arguments.Number("buffer", 0, 1 << 20, -1) : std::nullopt;
    const auto click = acting ? arguments.Number("click", 0, 0xFFFF, -1) : std::nullopt;
    if (!arguments.Good(response)) return;
    const auto optional = [](const std::optional<int64_t>& value) {
      return value && *value >= 0 ? AsInt(value) : std::nullopt;
    };
    const auto json = m_view.SheetJson(static_cast<unsigned>(*number), optional(page),
                                       optional(buffer), optional(click));
    if (!json) return Reply(response, 404, "no call " + std::to_string(*number) + " (yet)");
    return Content(response, *json + "\n", "application/json");
  }

  if (path == "/api/export" && get) {
    Arguments arguments(request, {"from", "to", "use", "filter"});
    const auto from = arguments.Number("from", 1, kMaxNumber);
    const auto to = arguments.Number("to", 1, kMaxNumber);
    const auto use = arguments.Number("use", 0, 255, 1);
    auto filter = arguments.Filter();
    if (from && to && (*to < *from || *to - *from >= kMaxExportCalls))
      return Reply(response, 400,
                   "to must be from from to from + " + std::to_string(kMaxExportCalls - 1));
    if (!arguments.Good(response)) return;
    // One byte a character, as the capture holds them; made a piece at a
    // time as it goes out, so that a large export is never held whole.
    response.Header("Content-Type", "text/plain; charset=iso-8859-1");
    auto shared = filter ? std::make_shared<tViewFilter>(std::move(*filter)) : nullptr;
    response.more = [this, next = static_cast<size_t>(*from), last = static_cast<unsigned>(*to),
                     exportUse = static_cast<int>(*use), shared](std::string& piece) mutable {
      piece = m_view.ExportText(static_cast<unsigned>(next), last, exportUse, shared.get(),
                                kExportPiece, &next);
      return next <= last;
    };
    return;
  }
  Reply(response, 404, "not found");
}

}  // namespace quorl
