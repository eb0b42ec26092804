#include "testsupport/LocalHttpServer.h"

#include <civetweb.h>

#include <cstdlib>
#include <thread>

namespace {

void WriteHead(mg_connection* connection, int status, size_t length) {
  mg_printf(connection, "HTTP/1.1 %d X\r\nContent-Length: %zu\r\nConnection: close\r\n\r\n", status, length);
}

std::string RequestBody(mg_connection* connection) {
  std::string body;
  char chunk[256];
  int count;
  while ((count = mg_read(connection, chunk, sizeof chunk)) > 0) body.append(chunk, static_cast<size_t>(count));
  return body;
}

}  // namespace

LocalHttpServer::LocalHttpServer() {
  mg_callbacks callbacks{};
  callbacks.begin_request = &LocalHttpServer::OnRequest;
  const char* options[] = {"listening_ports", "127.0.0.1:0", "num_threads", "4", nullptr};
  context_ = mg_start(&callbacks, this, options);
  mg_server_port ports[1] = {};
  if (context_ != nullptr && mg_get_server_ports(context_, 1, ports) == 1) port_ = ports[0].port;
}

LocalHttpServer::~LocalHttpServer() {
  if (context_ != nullptr) mg_stop(context_);
}

void LocalHttpServer::Serve(const std::string& path, int status, const std::string& body) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_[path] = Answer{status, body, std::chrono::milliseconds(0)};
}

void LocalHttpServer::Trickle(const std::string& path, const std::string& body, std::chrono::milliseconds period) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_[path] = Answer{200, body, period};
}

LocalHttpServer::Answer LocalHttpServer::AnswerFor(mg_connection* connection) {
  const mg_request_info* request = mg_get_request_info(connection);
  const std::string path = request->local_uri;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto added = answers_.find(path);
    if (added != answers_.end()) return added->second;
  }
  if (path == "/text") return Answer{200, "hello"};
  if (path.rfind("/bytes/", 0) == 0) return Answer{200, std::string(std::strtoul(path.c_str() + 7, nullptr, 10), 'x')};
  if (path == "/echo") {
    const std::string body = RequestBody(connection);
    const char* agent = mg_get_header(connection, "User-Agent");
    const char* probe = mg_get_header(connection, "X-Probe");
    return Answer{200, std::string(request->request_method) + "|" + (agent ? agent : "") + "|" +
                           (probe ? probe : "") + "|" + body};
  }
  return Answer{404, "not here"};
}

int LocalHttpServer::OnRequest(mg_connection* connection) {
  auto* server = static_cast<LocalHttpServer*>(mg_get_request_info(connection)->user_data);
  const Answer answer = server->AnswerFor(connection);
  WriteHead(connection, answer.status, answer.body.size());
  if (answer.period.count() == 0) {
    mg_write(connection, answer.body.data(), answer.body.size());
    return answer.status;
  }
  // Stops once the client has hung up.
  for (char byte : answer.body) {
    std::this_thread::sleep_for(answer.period);
    if (mg_write(connection, &byte, 1) <= 0) break;
  }
  return answer.status;
}
