#pragma once
// Sending one message to one peer session of a contact, encrypted under that
// session's key: the narrow piece of the agent that the call's media needs
// before the agent's own session sends exist. Manager thread.

#include <cstdint>

#include "agent/CoreAgent.h"
#include "agent/records/NetworkContact.h"
#include "agent/records/NetworkSession.h"
#include "common/base/Indexable.h"

// Session requests and sessions over all contacts of the table.
int CountSessionEntries(const IndexableMap& contacts);

// Encrypts the `length` bytes under `session` with the message number that
// the session hands out for `proposedMessageNumber`, and sends them as one
// message (fragmented when larger than a datagram) to the contact's best
// endpoint through the peer transport. The datagrams carry that number as
// group_timestamp and `sequence`, advanced per datagram, as Seqnumber. The
// transport's result; 0 when the contact has no usable endpoint (logged by
// the transport); -1 when the message cannot be encrypted.
int64_t SendToContactSession(CoreAgent& agent, const NetworkContact& contact, uint32_t contactId,
                             NetworkSession& session, uint8_t code, uint8_t datatype, uint32_t& sequence,
                             uint32_t proposedMessageNumber, const uint8_t* data, uint32_t length);
