#include "testsupport/netfault/HeldPackets.h"

#include <stdlib.h>

static int earlier(const struct held_packet *a, const struct held_packet *b) {
  if (a->release_ns != b->release_ns) return a->release_ns < b->release_ns;
  return a->arrival < b->arrival;
}

static void swap(struct held_packet *a, struct held_packet *b) {
  const struct held_packet kept = *a;
  *a = *b;
  *b = kept;
}

int held_packets_init(struct held_packets *held, size_t capacity) {
  held->entries = calloc(capacity, sizeof *held->entries);
  held->count = 0;
  held->capacity = held->entries ? capacity : 0;
  return held->entries != NULL;
}

void held_packets_free(struct held_packets *held) {
  free(held->entries);
  held->entries = NULL;
  held->count = held->capacity = 0;
}

int held_packets_push(struct held_packets *held, struct held_packet packet) {
  if (held->count == held->capacity) return 0;
  size_t child = held->count++;
  held->entries[child] = packet;
  while (child > 0) {
    const size_t parent = (child - 1) / 2;
    if (!earlier(&held->entries[child], &held->entries[parent])) break;
    swap(&held->entries[child], &held->entries[parent]);
    child = parent;
  }
  return 1;
}

const struct held_packet *held_packets_first(const struct held_packets *held) {
  return held->count ? &held->entries[0] : NULL;
}

int held_packets_pop(struct held_packets *held, struct held_packet *packet) {
  if (held->count == 0) return 0;
  *packet = held->entries[0];
  held->entries[0] = held->entries[--held->count];
  size_t parent = 0;
  for (;;) {
    const size_t left = 2 * parent + 1;
    const size_t right = left + 1;
    size_t first = parent;
    if (left < held->count && earlier(&held->entries[left], &held->entries[first])) first = left;
    if (right < held->count && earlier(&held->entries[right], &held->entries[first])) first = right;
    if (first == parent) return 1;
    swap(&held->entries[parent], &held->entries[first]);
    parent = first;
  }
}
