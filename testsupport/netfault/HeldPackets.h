#ifndef VISTREL_TESTSUPPORT_NETFAULT_HELDPACKETS_H
#define VISTREL_TESTSUPPORT_NETFAULT_HELDPACKETS_H
/* The packets a faulty path holds, each until its release time: a bounded
 * heap that gives the earliest first, and of packets due at the same moment
 * the one that came first. */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct held_packet {
  int64_t release_ns;   /* monotonic clock */
  uint64_t arrival;     /* the packet's number in order of arrival */
  uint32_t id;          /* the queue's packet id */
};

struct held_packets {
  struct held_packet *entries;
  size_t count;
  size_t capacity;
};

/* Zero when the room for `capacity` packets could not be had. */
int held_packets_init(struct held_packets *held, size_t capacity);
void held_packets_free(struct held_packets *held);
/* Zero when full. */
int held_packets_push(struct held_packets *held, struct held_packet packet);
/* The earliest packet, or null when none is held. */
const struct held_packet *held_packets_first(const struct held_packets *held);
/* Takes the earliest packet into `packet`; zero when none is held. */
int held_packets_pop(struct held_packets *held, struct held_packet *packet);

#ifdef __cplusplus
}
#endif

#endif
