#pragma once
// Runs the stand-in web service (tests/webservice_standin.py) for one test: on
// loopback, on a port that the system picks, with its keys and its record of
// decrypted requests in a folder of the test's own. The process ends with the
// object.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

class WebServiceStandIn {
 public:
  static constexpr const char* kServicePath = "/api-xml/clientservice.xml.php";

  // `separateSigningKey`: certificates are signed with a key of their own
  // rather than with the service's key.
  explicit WebServiceStandIn(const std::string& folder, bool separateSigningKey = false);
  ~WebServiceStandIn();
  WebServiceStandIn(const WebServiceStandIn&) = delete;
  WebServiceStandIn& operator=(const WebServiceStandIn&) = delete;

  // False when the service did not come up; the reason is in Failure().
  bool Started() const { return port_ != 0; }
  const std::string& Failure() const { return failure_; }
  // "127.0.0.1:<port>", as the client's host text.
  std::string Host() const;
  // The public-key texts (Base64 of the PEM) of the service and of the key
  // that signs its certificates.
  const std::string& PublicKeyText() const { return publicKeyText_; }
  const std::string& SigningKeyText() const { return signingKeyText_; }

  // Merges a JSON object into the service's configuration; true on "200".
  bool Configure(const std::string& json) const;
  // A signed server command made by the service's signing key from a JSON
  // object of its fields; empty when the service did not answer. "_signer"
  // and "_tamper" members choose another key or spoil the command (see the
  // script).
  std::string Sign(const std::string& json) const;
  // The public-key text of the second key that "_signer": "second" signs
  // with; empty when the service did not answer.
  std::string SecondCommandKeyText() const;
  // The JSON lines recorded so far, one per request.
  std::vector<std::string> Records() const;

 private:
  std::string folder_;
  std::string recordPath_;
  pid_t pid_ = -1;
  uint16_t port_ = 0;
  std::string publicKeyText_;
  std::string signingKeyText_;
  std::string failure_;
};
