#pragma once
// What a signed server command must be before its signature is worth
// checking: a document under "Request" that names a request and carries a
// signature of the length that the web service's keys make. Anyone can send
// a command by datagram; one without this form is refused for the price of a
// parse.

#include <string>

bool HasSignedCommandForm(const std::string& text);
