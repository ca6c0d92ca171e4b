#include "viewer/view/view_server.h"

#include <httplib.h>

#include <chrono>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

#include "viewer/decimal_argument.h"
#include "viewer/json_writer.h"
#include "viewer/view/access_token.h"
#include "viewer/view/capture_view.h"
#include "viewer/view/page_files.h"

namespace quorl {

namespace {

constexpr std::string_view kCookie = "quorl_token";
// The most rows and exported calls one request may ask for.
constexpr int64_t kMaxRows = 1000;
constexpr int64_t kMaxExportCalls = 10000;
constexpr int64_t kMaxNumber = 0xFFFFFFFF;
// The longest text argument (a search, a filter), in bytes.
constexpr size_t kMaxText = 4096;

// The page runs only its own scripts and styles, and talks only to this
// server.
constexpr const char* kPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
    "img-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

void Reply(httplib::Response& response, int status, std::string_view message) {
  std::string body;
  JsonWriter(body).BeginObject().Key("error").String(message).EndObject();
  response.status = status;
  response.set_content(body + "\n", "application/json");
}

// The token of the request's cookie, if it has one.
std::optional<std::string_view> CookieToken(const httplib::Request& request) {
  const auto range = request.headers.equal_range("Cookie");
  for (auto it = range.first; it != range.second; ++it) {
    std::string_view cookies = it->second;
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
  Arguments(const httplib::Request& request, std::initializer_list<std::string_view> known)
      : m_request(request) {
    for (const auto& [name, value] : request.params) {
      bool found = false;
      for (const std::string_view want : known) found = found || name == want;
      if (!found) {
        Fail("unknown argument \"" + name + "\"");
      } else if (request.get_param_value_count(name.c_str()) > 1) {
        Fail("argument \"" + name + "\" given more than once");
      }
    }
  }

  std::optional<int64_t> Number(const char* name, int64_t min, int64_t max,
                                std::optional<int64_t> otherwise = std::nullopt) {
    if (!m_request.has_param(name)) {
      if (!otherwise) Fail(std::string("argument \"") + name + "\" is missing");
      return otherwise;
    }
    std::string error;
    const auto value = ParseDecimal(name, m_request.get_param_value(name), min, max, error);
    if (!value) Fail(error);
    return value;
  }

  // A text argument, as bytes: the page writes characters U+0000 to U+00FF
  // (those of the capture's texts, as the API gives them) in UTF-8, each
  // of which stands for one byte again.
  std::optional<std::string> Text(const char* name, bool required) {
    if (!m_request.has_param(name)) {
      if (required) Fail(std::string("argument \"") + name + "\" is missing");
      return std::nullopt;
    }
    const std::string& value = m_request.get_param_value(name);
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
  bool Good(httplib::Response& response) const {
    if (m_error.empty()) return true;
    Reply(response, 400, m_error);
    return false;
  }

 private:
  void Fail(std::string error) {
    if (m_error.empty()) m_error = std::move(error);
  }

  const httplib::Request& m_request;
  std::string m_error;
};

std::optional<int> AsInt(const std::optional<int64_t>& value) {
  if (!value) return std::nullopt;
  return static_cast<int>(*value);
}

}  // namespace

ViewServer::ViewServer(CaptureView& view, ViewServerOptions options)
    : m_view(view), m_options(std::move(options)), m_server(std::make_unique<httplib::Server>()) {
  Route();
}

ViewServer::~ViewServer() {
  Stop();
}

int ViewServer::Bind() {
  m_port = m_options.port == 0
               ? m_server->bind_to_any_port(m_options.address)
               : (m_server->bind_to_port(m_options.address, m_options.port) ? m_options.port : -1);
  if (m_port < 0) return -1;
  // An IPv6 address stands in brackets in a URL and a Host header.
  const bool v6 = m_options.address.find(':') != std::string::npos;
  m_host = (v6 ? "[" + m_options.address + "]" : m_options.address) + ":" + std::to_string(m_port);
  return m_port;
}

bool ViewServer::Serve() {
  // Stop looks at m_serving after it sets m_stopped, Serve the other way
  // round: one of them sees the other.
  m_serving = true;
  const bool served = m_port >= 0 && !m_stopped && m_server->listen_after_bind();
  m_serving = false;
  return served;
}

void ViewServer::Stop() {
  m_stopped = true;
  // The server can be stopped only once it runs.
  while (m_serving && !m_server->is_running())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  m_server->stop();
}

std::string ViewServer::Url() const {
  return "http://" + m_host + "/?token=" + m_options.token;
}

void ViewServer::Route() {
  httplib::Server& server = *m_server;
  server.set_default_headers({
      {"Content-Security-Policy", kPolicy      },
      {"X-Content-Type-Options",  "nosniff"    },
      {"Referrer-Policy",         "no-referrer"},
      {"Cache-Control",           "no-store"   },
      {"X-Frame-Options",         "DENY"       },
  });
  server.set_keep_alive_timeout(2);

  server.set_pre_routing_handler(
      [this](const httplib::Request& request, httplib::Response& response) {
        using Outcome = httplib::Server::HandlerResponse;
        // A page of another site whose name is made to lead here names that
        // site in its Host header: whatever it carries, it is refused.
        if (request.get_header_value("Host") != m_host) {
          Reply(response, 403, "wrong Host header");
          return Outcome::Handled;
        }
        if (request.has_param("token")) {
          if (!SameToken(request.get_param_value("token"), m_options.token)) {
            Reply(response, 403, "wrong token");
            return Outcome::Handled;
          }
          // The token goes into a cookie that no script reads and no other
          // site sends, and out of the address bar.
          response.set_header("Set-Cookie", std::string(kCookie) + "=" + m_options.token +
                                                "; HttpOnly; SameSite=Strict; Path=/");
          // Only to a path of this server: "//host/" would lead elsewhere.
          const std::string& path = request.path;
          const bool local = path.size() >= 1 && path[0] == '/' &&
                             (path.size() == 1 || (path[1] != '/' && path[1] != '\\'));
          response.set_redirect(local ? path : "/", 303);
          return Outcome::Handled;
        }
        const auto cookie = CookieToken(request);
        if (!cookie || !SameToken(*cookie, m_options.token)) {
          Reply(response, 403, "no token");
          return Outcome::Handled;
        }
        return Outcome::Unhandled;
      });

  size_t count = 0;
  const tPageFile* files = PageFiles(count);
  for (size_t index = 0; index < count; ++index) {
    const tPageFile& file = files[index];
    server.Get(std::string(file.path),
               [&file](const httplib::Request&, httplib::Response& response) {
                 response.set_content(file.body.data(), file.body.size(),
                                      (std::string(file.type) + "; charset=utf-8").c_str());
               });
  }

  server.Get("/api/state", [this](const httplib::Request& request, httplib::Response& response) {
    Arguments arguments(request, {});
    if (!arguments.Good(response)) return;
    std::string state = m_view.StateJson();
    // The filter of the command line, which the page starts with.
    state.pop_back();
    state += ", ";
    JsonWriter json(state);
    json.Key("filter").String(m_options.filter);
    state += "}\n";
    response.set_content(state, "application/json");
  });

  server.Get("/api/rows", [this](const httplib::Request& request, httplib::Response& response) {
    Arguments arguments(request, {"from", "count", "filter"});
    const auto from = arguments.Number("from", 1, kMaxNumber);
    const auto count = arguments.Number("count", 1, kMaxRows);
    const auto filter = arguments.Filter();
    if (!arguments.Good(response)) return;
    response.set_content(m_view.RowsJson(static_cast<unsigned>(*from),
                                         static_cast<unsigned>(*count),
                                         filter ? &*filter : nullptr) +
                             "\n",
                         "application/json");
  });

  server.Get("/api/find", [this](const httplib::Request& request, httplib::Response& response) {
    Arguments arguments(request, {"text", "from", "direction", "filter"});
    const auto text = arguments.Text("text", true);
    const auto from = arguments.Number("from", 0, kMaxNumber);
    const auto direction = arguments.Text("direction", false);
    const auto filter = arguments.Filter();
    if (direction && *direction != "next" && *direction != "previous") {
      Reply(response, 400, "direction must be next or previous");
      return;
    }
    if (!arguments.Good(response)) return;
    const bool next = !direction || *direction == "next";
    response.set_content(m_view.FindJson(*text, static_cast<unsigned>(*from), next,
                                         filter ? &*filter : nullptr) +
                             "\n",
                         "application/json");
  });

  // Showing a sheet, and acting on it: the same steps as `props`.
  const auto sheet = [this](const httplib::Request& request, httplib::Response& response,
                            bool acting) {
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
    if (!json) {
      Reply(response, 404, "no call " + std::to_string(*number) + " (yet)");
      return;
    }
    response.set_content(*json + "\n", "application/json");
  };
  server.Get("/api/sheet", [sheet](const httplib::Request& request, httplib::Response& response) {
    sheet(request, response, false);
  });
  server.Post("/api/sheet", [sheet](const httplib::Request& request, httplib::Response& response) {
    sheet(request, response, true);
  });

  server.Get("/api/export", [this](const httplib::Request& request, httplib::Response& response) {
    Arguments arguments(request, {"from", "to", "use", "filter"});
    const auto from = arguments.Number("from", 1, kMaxNumber);
    const auto to = arguments.Number("to", 1, kMaxNumber);
    const auto use = arguments.Number("use", 0, 255, 1);
    const auto filter = arguments.Filter();
    if (from && to && (*to < *from || *to - *from >= kMaxExportCalls)) {
      Reply(response, 400, "to must be from from to from + " + std::to_string(kMaxExportCalls - 1));
      return;
    }
    if (!arguments.Good(response)) return;
    // One byte a character, as the capture holds them.
    response.set_content(m_view.ExportText(static_cast<unsigned>(*from), static_cast<unsigned>(*to),
                                           static_cast<int>(*use), filter ? &*filter : nullptr),
                         "text/plain; charset=iso-8859-1");
  });
}

}  // namespace quorl
