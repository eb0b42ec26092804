#pragma once
// The certificate document that the web service signs: its element names, the
// text its signature covers, and the syntax its fields must have.
//
// The signature covers the fields joined without separators, so one signed
// text can be cut into fields in more than one way. The syntax rules keep the
// cuts next to the user type from raising it: the numeric id is a decimal
// number and the user type is one of the known types. No known type ends in
// another, so the traffic key's trailing digits cannot join the type, and the
// one type that starts with another ("34") would need a language beginning
// with "4", which the service does not issue.

#include <string>

#include "agent/records/UserCertificate.h"
#include "common/xml/XmlDataParser.h"

// The user types that certificates may carry: 1 and 2 ordinary users (1 takes
// calls without a prompt), 3 an administrator, 34 a relay or recorder node.
inline constexpr const char* kKnownUserTypes[] = {"1", "2", "3", "34"};

// A usable public-key text is at least this long.
inline constexpr size_t kMinPublicKeyText = 128;

// Reads the eleven fields from the root's children (missing ones empty).
void ReadCertificateFields(XmlDataParser& parser, UserCertificate& record);

// Reads a document whose "Status" is "SUCCESS": its fields into the record
// and its "CertificateSignature" text. False (the record unchanged) when it
// does not parse or has another status.
bool ReadCertificateDocument(const std::string& document, UserCertificate& record, std::string& signature);

// What a received document must be before its signature is worth checking:
// it reads, its fields have the syntax below, its key text is long enough and
// it carries a signature.
bool HasCertificateForm(const std::string& document);

// The text that "CertificateSignature" signs, with the given name and key in
// place of the record's.
std::string SignedCertificateText(const UserCertificate& record, const std::string& userName,
                                  const std::string& publicKeyText);

// Whether the fields have the syntax above.
bool HasCertificateSyntax(const UserCertificate& record);

// The document with the text of its "TrafficFogKey" emptied, for texts that
// may reach a log; a text that does not parse is cut before the tag that
// first names "TrafficFogKey".
std::string WithoutTrafficFogKey(const std::string& document);
