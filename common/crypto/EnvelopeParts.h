#pragma once
// The texts of one hybrid-encrypted document as they travel, and as the
// sender keeps them. A sender's KeyText and IVText hold the plain key and
// vector in Base64 (to read the answer); a receiver's hold the RSA-sealed ones.

#include <string>

struct EnvelopeParts {
  std::string suite;
  std::string IVText;    // Base64: encrypted vector in an envelope, plain one in a peer request
  std::string KeyText;   // Base64: encrypted key in an envelope, the sealed secret in a peer request
  std::string BodyText;  // Base64 of the encrypted body
  std::string digest;
};
