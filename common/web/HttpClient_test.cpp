#include "common/web/HttpClient.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "common/base/FileHelpers.h"
#include "testsupport/LocalHttpServer.h"
#include "testsupport/TestSupport.h"

namespace {

// A listener that never accepts: connections complete in its backlog and then
// hear nothing.
class SilentServer {
 public:
  SilentServer() {
    socket_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(socket_, 8);
    getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~SilentServer() { close(socket_); }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  int socket_ = -1;
  int port_ = 0;
};

// One server for the whole suite: stopping one takes the server a while.
class HttpClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server = new LocalHttpServer(); }
  static void TearDownTestSuite() { delete server; }
  void SetUp() override { ASSERT_NE(server_.Port(), 0); }
  void TearDown() override { std::free(response_.memory); }

  static LocalHttpServer* server;
  const LocalHttpServer& server_ = *server;
  MemoryStruct response_;
  std::string logText_;
};

LocalHttpServer* HttpClientTest::server = nullptr;

TEST_F(HttpClientTest, PostSendsTheBodyAndCollectsTheTerminatedAnswer) {
  const std::string body = "heart";
  ASSERT_EQ(Post(server_.Host(), "/echo", body.data(), 5, response_, logText_, false, {"X-Probe: token-1"}), 0);
  const std::string expected = "POST|libcurl/7.43|token-1|heart";
  ASSERT_EQ(response_.size, expected.size());
  EXPECT_EQ(std::string(response_.memory, response_.size), expected);
  EXPECT_EQ(response_.memory[response_.size], '\0');
  EXPECT_EQ(logText_, "TRACE::Before calling :::Post (posix) http://" + server_.Host() + "/echo");
}

TEST_F(HttpClientTest, GetFetchesTheUrlAsGiven) {
  ASSERT_EQ(HTTP_Get(false, server_.Url("/echo?x=1"), response_, logText_), 0);
  EXPECT_STREQ(response_.memory, "GET|libcurl/7.43||");
  EXPECT_EQ(logText_, "TRACE::Before calling :::HTTP_Get (posix) " + server_.Url("/echo?x=1"));
}

TEST_F(HttpClientTest, ErrorStatusesAndRefusedConnectionsFailWithAnEmptyResponse) {
  const std::string refused = "http://127.0.0.1:1/text";
  const struct {
    const char* label;
    std::string url;
  } cases[] = {{"404", server_.Url("/missing")}, {"refused", refused}};
  for (const auto& c : cases) {
    MemoryStruct response;
    std::string logText;
    EXPECT_EQ(HTTP_Get(false, c.url, response, logText), -1) << c.label;
    EXPECT_EQ(response.memory, nullptr) << c.label;
    EXPECT_EQ(response.size, 0u) << c.label;
    EXPECT_EQ(logText.rfind("REQUEST FAILED : \n URL: " + c.url + "\n Error:", 0), 0u) << logText;
  }
  EXPECT_EQ(Post(server_.Host(), "/missing", "x", 1, response_, logText_, false), -1);
  EXPECT_EQ(response_.memory, nullptr);
  EXPECT_EQ(logText_.rfind("REQUEST FAILED : \n URL: ", 0), 0u);
}

TEST_F(HttpClientTest, TheLimitCountsTheTerminatingNul) {
  const struct {
    uint32_t preallocated;
    int bodyBytes;
    int expected;
  } cases[] = {{0, 9, 0}, {0, 10, -1}, {4, 9, 0}, {16, 10, -1}, {16, 0, 0}};
  for (const auto& c : cases) {
    MemoryStruct response;
    response.limit = 10;
    if (c.preallocated > 0) {
      response.memory = static_cast<char*>(std::malloc(c.preallocated));
      response.allocated = c.preallocated;
    }
    std::string logText;
    const std::string url = server_.Url("/bytes/" + std::to_string(c.bodyBytes));
    EXPECT_EQ(HTTP_Get(false, url, response, logText), c.expected) << url << " preallocated " << c.preallocated;
    if (c.expected == 0) {
      EXPECT_EQ(response.size, static_cast<uint64_t>(c.bodyBytes));
      EXPECT_EQ(std::string(response.memory), std::string(c.bodyBytes, 'x'));
    } else {
      EXPECT_EQ(response.memory, nullptr);
    }
    std::free(response.memory);
  }
}

TEST(HttpClientTimeouts, ASilentServerFailsEveryTransferWithinTheStallTime) {
  setenv("VISTREL_HTTP_STALL_TIMEOUT", "1", 1);
  SilentServer silent;
  ScratchFolder folder;
  MemoryStruct response;
  std::string logText;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(HTTP_Get(false, silent.Url("/text"), response, logText), -1);
  EXPECT_EQ(Post(silent.Url("").substr(7), "/text", "x", 1, response, logText, false), -1);
  EXPECT_FALSE(DownloadStraightToFile(silent.Url("/text"), folder.File("prompt.wav")));
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_LT(elapsed, 10.0);
  EXPECT_FALSE(FileExists(folder.File("prompt.wav")));
  unsetenv("VISTREL_HTTP_STALL_TIMEOUT");
}

TEST_F(HttpClientTest, DownloadToFileStoresTheBodyInBinaryOrTextMode) {
  ScratchFolder folder;
  EXPECT_EQ(DownloadToFile(false, true, server_.Url("/bytes/3"), folder.File("b.bin"), nullptr), 3);
  EXPECT_EQ(ReadWholeFile(folder.File("b.bin")), "xxx");
  EXPECT_EQ(DownloadToFile(false, false, server_.Url("/text"), folder.File("t.txt"), nullptr), 5);
  EXPECT_EQ(ReadWholeFile(folder.File("t.txt")), "hello");
  // An empty body writes nothing, which counts as a failure.
  EXPECT_EQ(DownloadToFile(false, true, server_.Url("/bytes/0"), folder.File("empty.bin"), nullptr), -1);
}

TEST_F(HttpClientTest, FailedDownloadsLeaveNoFile) {
  ScratchFolder folder;
  const std::string target = folder.File("server.version");
  EXPECT_EQ(DownloadToFile(false, true, server_.Url("/missing"), target, nullptr), -1);
  EXPECT_EQ(DownloadToFile(false, false, server_.Url("/missing"), target, nullptr), -1);
  EXPECT_FALSE(DownloadStraightToFile(server_.Url("/missing"), target));
  EXPECT_FALSE(DownloadStraightToFile(server_.Url("/bytes/11"), target, 10));
  EXPECT_FALSE(FileExists(target));
  EXPECT_FALSE(FileExists(target + ".part"));
}

TEST_F(HttpClientTest, DownloadStraightToFileStoresAnOwnerOnlyFile) {
  ScratchFolder folder;
  const std::string target = folder.File("download_prompt.wav");
  ASSERT_TRUE(WriteStrToFile("w", target, "old prompt"));
  ASSERT_TRUE(DownloadStraightToFile(server_.Url("/bytes/10"), target, 10));
  EXPECT_EQ(ReadWholeFile(target), std::string(10, 'x'));
  struct stat status {};
  ASSERT_EQ(stat(target.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

// A server that keeps sending, too slowly to trip the stall time, holds a
// download no longer than its time limit.
TEST_F(HttpClientTest, DownloadStraightToFileEndsAtItsTimeLimit) {
  server->Trickle("/slow", std::string(15, 'x'), std::chrono::milliseconds(100));
  ScratchFolder folder;
  const std::string target = folder.File("slow.wav");
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(DownloadStraightToFile(server_.Url("/slow"), target, 100, std::chrono::seconds(1)));
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_LT(elapsed, 1.4);
  EXPECT_FALSE(FileExists(target));
  EXPECT_FALSE(FileExists(target + ".part"));

  ASSERT_TRUE(DownloadStraightToFile(server_.Url("/slow"), target, 100, std::chrono::seconds(10)));
  EXPECT_EQ(ReadWholeFile(target), std::string(15, 'x'));
}

TEST_F(HttpClientTest, OnlyHttpAndHttpsUrlsAreFetched) {
  ScratchFolder folder;
  ASSERT_TRUE(WriteStrToFile("w", folder.File("secret"), "local file"));
  EXPECT_EQ(HTTP_Get(false, "file://" + folder.File("secret"), response_, logText_), -1);
  EXPECT_FALSE(DownloadStraightToFile("file://" + folder.File("secret"), folder.File("copy")));
  EXPECT_FALSE(FileExists(folder.File("copy")));
}

}  // namespace
