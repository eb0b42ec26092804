#pragma once
// A loopback HTTP server on a port that the system picks, for the tests of our
// HTTP client and of what downloads through it. Paths it always answers:
//   /text       200 "hello"
//   /bytes/N    200 with N bytes "x"
//   /echo       200 "<method>|<user agent>|<X-Probe header>|<body>"
//   any other   404 "not here"
// Tests add paths of their own with Serve (the whole answer at once) and
// Trickle (one byte per period, for clients that must give up on a slow
// server). Any thread may add paths while the server runs.

#include <chrono>
#include <map>
#include <mutex>
#include <string>

struct mg_connection;
struct mg_context;

class LocalHttpServer {
 public:
  LocalHttpServer();
  ~LocalHttpServer();
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  // 0 when the server could not start.
  int Port() const { return port_; }
  std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string Url(const std::string& path) const { return "http://" + Host() + path; }

  void Serve(const std::string& path, int status, const std::string& body);
  void Trickle(const std::string& path, const std::string& body, std::chrono::milliseconds period);

 private:
  struct Answer {
    int status = 200;
    std::string body;
    std::chrono::milliseconds period{0};  // 0: all at once
  };

  static int OnRequest(mg_connection* connection);
  Answer AnswerFor(mg_connection* connection);

  std::mutex mutex_;
  std::map<std::string, Answer> answers_;
  mg_context* context_ = nullptr;
  int port_ = 0;
};
