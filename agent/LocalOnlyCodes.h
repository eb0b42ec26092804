#pragma once
// Which messages a sender on the network may address to this client.
//
// The bridge's requests and the controller's local codes must never be
// accepted from a datagram: whoever could send them would log this client in
// or out, order kills or make it connect anywhere. They reach the agent only as
// internal posts (no source address, port 0). Nothing a network sender puts in
// a header (Receiver_ID 0, a bridge datatype) makes a datagram a local job.

#include "common/base/JobUnitContext.h"

// Posted inside the process: by the bridge intake, a worker task or the agent
// itself.
bool IsInternalPost(const job_unit_context& job);

// True when a job with a source address must be dropped: datatype 3 (bridge)
// or 4 (local), the local and bridge codes 101-119 and 175-188, CONNECT_NODE
// (172), and the remote-screen codes 173 and 174 from anywhere but 127.0.0.1.
// CMD_REC and CMD_REC_STOP (108, 109) pass: clients forward signed commands.
// Internal posts are never refused here.
bool IsRefusedNetworkMessage(const job_unit_context& job);
