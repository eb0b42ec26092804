// The peer's messages during a call on a prepared controller: decryption
// under the sender's session.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "client/engine/CallTestSupport.h"

namespace {

constexpr uint32_t kOwnId = 77;
constexpr uint32_t kPeerId = 900;
constexpr uint32_t kSession = 4242;

class CallPeerMessages : public ::testing::Test {
 protected:
  Prepared<CallRecorder> controller_;
};

TEST_F(CallPeerMessages, ASessionMessageIsDecryptedInPlaceAndCarriesThePeersFeatures) {
  NetworkContact& bob = AddTestContact(*controller_.Agent(), kPeerId, "bob");
  bob.certificate.UserFeaturesCode = "13";
  AddTestSession(bob, kOwnId, kSession, 1);

  job_unit_context job = PeerMessage(142, "hello there", kPeerId, kOwnId, kSession, 1, 7);
  ASSERT_NE(std::memcmp(job.data_buffer, "hello there", 12), 0);
  EXPECT_TRUE(controller_.GetSessionMessageFromContact(job));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(job.data_buffer)), "hello there");
  EXPECT_EQ(job.auxiliary_value, 13);
  std::free(job.data_buffer);
}

TEST_F(CallPeerMessages, WithoutTheSendersSessionNothingChanges) {
  NetworkContact& bob = AddTestContact(*controller_.Agent(), kPeerId, "bob");
  AddTestSession(bob, kOwnId, kSession, 1);
  AddTestContact(*controller_.Agent(), kPeerId + 1, "carol");
  const struct {
    const char* what;
    uint32_t sender;
    uint32_t session;
  } cases[] = {
      {"unknown sender", kPeerId + 5, kSession},
      {"contact without that session", kPeerId, kSession + 1},
      {"another contact", kPeerId + 1, kSession},
  };
  for (const auto& c : cases) {
    job_unit_context job = PeerMessage(142, "hello", kPeerId, kOwnId, kSession, 1, 7);
    job.Sender_ID = c.sender;
    job.session_ssrc = c.session;
    const std::vector<uint8_t> before(job.data_buffer, job.data_buffer + job.length);
    EXPECT_FALSE(controller_.GetSessionMessageFromContact(job)) << c.what;
    EXPECT_EQ(std::vector<uint8_t>(job.data_buffer, job.data_buffer + job.length), before) << c.what;
    EXPECT_EQ(job.auxiliary_value, 0) << c.what;
    std::free(job.data_buffer);
  }
}

}  // namespace
