#pragma once
// The starting documents of outgoing requests. What a template fixes is the
// declaration and the root element with its attributes; its children are
// placeholders that the builder removes before it adds the request's own.

// The root element of the secure envelope, the same on every side that speaks
// the protocol.
inline constexpr const char* kSecureEnvelopeRootName = "Kv7qEnvWr9xTzPb3mLd";

inline constexpr const char* HostListTemplate =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?><HostList><Host /></HostList>";
inline constexpr const char* UserDescriptorTemplate =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?><Request><UserName /></Request>";
inline constexpr const char* UserNumericIDRequestTemplate =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?><Request version=\"0.1\"><RequestName /></Request>";
inline constexpr const char* UserHostInfosRequestTemplate =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?><Request version=\"0.1\"><RequestName /></Request>";
inline constexpr const char* UserSessionInfosReportTemplate =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?><Request version=\"0.1\"><RequestName /></Request>";
inline constexpr const char* UserHostInfosRegistrationTemplate =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?><Request version=\"0.1\"><RequestName /></Request>";
inline constexpr const char* CertificateRegistrationRequestTemplate =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?><Request version=\"0.1\"><RequestName /></Request>";
inline constexpr const char* SecureEnvelopeTemplate =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?><Kv7qEnvWr9xTzPb3mLd><RequestName /></Kv7qEnvWr9xTzPb3mLd>";
inline constexpr const char* PeerSessionRequestTemplate =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?><Request version=\"0.1\"><RequestName /></Request>";
inline constexpr const char* PeerSessionResponseTemplate =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?><Response version=\"0.1\"><RequestName /></Response>";
inline constexpr const char* ExtraInfosTemplate =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?><Request version=\"0.1\"><RequestName /></Request>";
