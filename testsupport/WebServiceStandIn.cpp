#include "testsupport/WebServiceStandIn.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "testsupport/TestSupport.h"

namespace {

constexpr auto kStartTimeout = std::chrono::seconds(20);

bool FileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// One HTTP/1.0 POST to the stand-in; the whole answer.
std::string PostToLoopback(uint16_t port, const std::string& path, const std::string& body) {
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  if (socket < 0) return std::string();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  if (connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    const std::string request = "POST " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body;
    if (send(socket, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
      char buffer[4096];
      ssize_t count;
      while ((count = recv(socket, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, static_cast<size_t>(count));
    }
  }
  close(socket);
  return answer;
}

}  // namespace

WebServiceStandIn::WebServiceStandIn(const std::string& folder, bool separateSigningKey)
    : folder_(folder), recordPath_(folder + "/standin-record.jsonl") {
  const std::string script = std::string(VISTREL_SOURCE_DIR) + "/tests/webservice_standin.py";
  const std::string portFile = folder + "/standin.port";
  std::vector<std::string> arguments = {"/usr/bin/python3",
                                        script,
                                        "--key",
                                        folder + "/standin-key.pem",
                                        "--public-key-out",
                                        folder + "/standin-public.txt",
                                        "--port-file",
                                        portFile,
                                        "--record",
                                        recordPath_};
  if (separateSigningKey) {
    arguments.insert(arguments.end(), {"--signing-key", folder + "/standin-signing.pem", "--signing-public-key-out",
                                       folder + "/standin-signing-public.txt"});
  }
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    // Its greeting on standard output is of no use to a test; errors still show.
    const int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0) dup2(quiet, STDOUT_FILENO);
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (pid_ < 0) {
    failure_ = "fork failed";
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  while (!FileExists(portFile)) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      failure_ = "the stand-in ended at start (python3-cryptography missing?)";
      return;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      failure_ = "the stand-in did not start in time";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  publicKeyText_ = ReadWholeFile(folder + "/standin-public.txt");
  signingKeyText_ = separateSigningKey ? ReadWholeFile(folder + "/standin-signing-public.txt") : publicKeyText_;
  port_ = static_cast<uint16_t>(std::stoi(ReadWholeFile(portFile)));
}

WebServiceStandIn::~WebServiceStandIn() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
}

std::string WebServiceStandIn::Host() const { return "127.0.0.1:" + std::to_string(port_); }

bool WebServiceStandIn::Configure(const std::string& json) const {
  return PostToLoopback(port_, "/standin/config", json).rfind("HTTP/1.0 200", 0) == 0;
}

namespace {

// The body of a "200" answer; empty for any other.
std::string BodyOfSuccess(const std::string& answer) {
  const size_t body = answer.find("\r\n\r\n");
  if (answer.rfind("HTTP/1.0 200", 0) != 0 || body == std::string::npos) return std::string();
  return answer.substr(body + 4);
}

}  // namespace

std::string WebServiceStandIn::Sign(const std::string& json) const {
  return BodyOfSuccess(PostToLoopback(port_, "/standin/sign", json));
}

std::string WebServiceStandIn::SecondCommandKeyText() const {
  return BodyOfSuccess(PostToLoopback(port_, "/standin/second-key", ""));
}

std::vector<std::string> WebServiceStandIn::Records() const {
  std::vector<std::string> lines;
  std::istringstream text(ReadWholeFile(recordPath_));
  for (std::string line; std::getline(text, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}
