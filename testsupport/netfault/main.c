/* net-fault-queue: a faulty path for the end-to-end tests. An iptables rule
 * sends packets to netfilter queue NUMBER; this program loses some of them
 * (in bursts, from a good and a bad state) and holds the others for a delay
 * drawn per packet (normal, mean MS of --delay-ms, standard deviation MS of
 * --jitter-ms), so that they reorder, before it lets them go on.
 *
 *   net-fault-queue --queue NUMBER [--delay-ms MS] [--jitter-ms MS]
 *                   [--enter-bad P] [--leave-bad P] [--loss-good P]
 *                   [--loss-bad P] [--seed N]
 *
 * It prints "ready" once it takes the queue's packets. SIGTERM or SIGINT
 * lets every held packet go at once and ends it, with a last line
 * "packets N lost L reordered R" (R: packets let go after one that came
 * later). Needs CAP_NET_ADMIN in the rule's network namespace. */

#define _GNU_SOURCE /* ppoll */

#include <arpa/inet.h>
#include <errno.h>
#include <getopt.h>
#include <libnetfilter_queue/libnetfilter_queue.h>
#include <libnfnetlink/libnfnetlink.h>
#include <linux/netfilter.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>

#include "testsupport/netfault/FaultModel.h"
#include "testsupport/netfault/HeldPackets.h"

/* More than a second of a call's datagrams at the longest hold used. */
enum { kHeldCapacity = 8192, kReceiveBufferBytes = 8 << 20 };

struct queue_run {
  struct nfq_q_handle *queue;
  struct fault_model model;
  struct held_packets held;
  uint64_t arrivals;
  uint64_t lost;
  uint64_t reordered;
  uint64_t latest_released;  /* the latest arrival number let go, plus one */
};

static volatile sig_atomic_t stopping = 0;

static void on_stop_signal(int number) {
  (void)number;
  stopping = 1;
}

static int64_t now_ns(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (int64_t)now.tv_sec * 1000000000 + now.tv_nsec;
}

static void release(struct queue_run *run, const struct held_packet *packet) {
  if (packet->arrival + 1 < run->latest_released)
    run->reordered++;
  else
    run->latest_released = packet->arrival + 1;
  nfq_set_verdict(run->queue, packet->id, NF_ACCEPT, 0, NULL);
}

static void release_due(struct queue_run *run, int64_t now) {
  struct held_packet packet;
  while (held_packets_first(&run->held) && held_packets_first(&run->held)->release_ns <= now) {
    held_packets_pop(&run->held, &packet);
    release(run, &packet);
  }
}

static int on_packet(struct nfq_q_handle *queue, struct nfgenmsg *message, struct nfq_data *data, void *context) {
  (void)message;
  struct queue_run *run = context;
  const struct nfqnl_msg_packet_hdr *header = nfq_get_msg_packet_hdr(data);
  if (header == NULL) return 0;
  const uint32_t id = ntohl(header->packet_id);
  const uint64_t arrival = run->arrivals++;
  if (fault_model_loses(&run->model)) {
    run->lost++;
    return nfq_set_verdict(queue, id, NF_DROP, 0, NULL);
  }
  const struct held_packet packet = {now_ns() + (int64_t)(fault_model_hold_ms(&run->model) * 1e6), arrival, id};
  /* A full store lets the packet through unheld rather than lose it. */
  if (!held_packets_push(&run->held, packet)) release(run, &packet);
  return 0;
}

static int parse_number(const char *text, double lowest, double highest, double *value) {
  char *end = NULL;
  errno = 0;
  *value = strtod(text, &end);
  return errno == 0 && end != text && *end == '\0' && *value >= lowest && *value <= highest;
}

struct options {
  int queue_number;
  struct fault_settings settings;
  uint64_t seed;
};

static int parse_options(int argc, char **argv, struct options *options) {
  static const struct option known[] = {
      {"queue", required_argument, NULL, 'q'},     {"delay-ms", required_argument, NULL, 'd'},
      {"jitter-ms", required_argument, NULL, 'j'}, {"enter-bad", required_argument, NULL, 'e'},
      {"leave-bad", required_argument, NULL, 'l'}, {"loss-good", required_argument, NULL, 'g'},
      {"loss-bad", required_argument, NULL, 'b'},  {"seed", required_argument, NULL, 's'},
      {NULL, 0, NULL, 0}};
  struct fault_settings *s = &options->settings;
  double queue = -1, seed = 1;
  int option;
  while ((option = getopt_long(argc, argv, "", known, NULL)) != -1) {
    int good = 0;
    switch (option) {
      case 'q': good = parse_number(optarg, 0, 65535, &queue); break;
      case 'd': good = parse_number(optarg, 0, 60000, &s->delay_ms); break;
      case 'j': good = parse_number(optarg, 0, 60000, &s->jitter_ms); break;
      case 'e': good = parse_number(optarg, 0, 1, &s->enter_bad); break;
      case 'l': good = parse_number(optarg, 0, 1, &s->leave_bad); break;
      case 'g': good = parse_number(optarg, 0, 1, &s->loss_good); break;
      case 'b': good = parse_number(optarg, 0, 1, &s->loss_bad); break;
      case 's': good = parse_number(optarg, 0, 4294967295.0, &seed); break;
      default: break;
    }
    if (!good) {
      fprintf(stderr, "net-fault-queue: bad or unknown option%s%s\n", optarg ? " value " : "", optarg ? optarg : "");
      return 0;
    }
  }
  if (queue < 0 || optind != argc) {
    fprintf(stderr, "usage: net-fault-queue --queue NUMBER [--delay-ms MS] [--jitter-ms MS] [--enter-bad P] "
                    "[--leave-bad P] [--loss-good P] [--loss-bad P] [--seed N]\n");
    return 0;
  }
  options->queue_number = (int)queue;
  options->seed = (uint64_t)seed;
  return 1;
}

/* The time to wait for the next packet: until the earliest held one is due. */
static struct timespec *wait_time(const struct queue_run *run, struct timespec *room) {
  const struct held_packet *first = held_packets_first(&run->held);
  if (first == NULL) return NULL;
  int64_t left = first->release_ns - now_ns();
  if (left < 0) left = 0;
  room->tv_sec = left / 1000000000;
  room->tv_nsec = left % 1000000000;
  return room;
}

/* Takes the packets waiting on the queue's socket. */
static void read_packets(struct nfq_handle *handle, int socket) {
  char buffer[65536] __attribute__((aligned));
  for (;;) {
    const ssize_t length = recv(socket, buffer, sizeof buffer, MSG_DONTWAIT);
    if (length > 0) {
      nfq_handle_packet(handle, buffer, (int)length);
    } else if (length < 0 && errno == ENOBUFS) {
      fprintf(stderr, "net-fault-queue: packets lost in the kernel's queue socket\n");
    } else {
      return;
    }
  }
}

static int serve(struct nfq_handle *handle, struct queue_run *run, const sigset_t *waiting_mask) {
  struct pollfd socket = {.fd = nfq_fd(handle), .events = POLLIN};
  printf("ready\n");
  fflush(stdout);
  while (!stopping) {
    struct timespec room;
    const int ready = ppoll(&socket, 1, wait_time(run, &room), waiting_mask);
    if (ready < 0 && errno != EINTR) {
      perror("net-fault-queue: ppoll");
      return 0;
    }
    if (ready > 0) read_packets(handle, socket.fd);
    release_due(run, now_ns());
  }
  release_due(run, INT64_MAX);
  printf("packets %llu lost %llu reordered %llu\n", (unsigned long long)run->arrivals,
         (unsigned long long)run->lost, (unsigned long long)run->reordered);
  return 1;
}

static int open_queue(struct nfq_handle *handle, struct queue_run *run, int number) {
  run->queue = nfq_create_queue(handle, (uint16_t)number, &on_packet, run);
  if (run->queue == NULL) {
    fprintf(stderr, "net-fault-queue: queue %d cannot be taken (taken already, or no CAP_NET_ADMIN)\n", number);
    return 0;
  }
  if (nfq_set_mode(run->queue, NFQNL_COPY_META, 0) < 0 || nfq_set_queue_maxlen(run->queue, kHeldCapacity) < 0) {
    fprintf(stderr, "net-fault-queue: queue %d cannot be set up\n", number);
    return 0;
  }
  nfnl_rcvbufsiz(nfq_nfnlh(handle), kReceiveBufferBytes);
  return 1;
}

int main(int argc, char **argv) {
  struct options options;
  memset(&options, 0, sizeof options);
  if (!parse_options(argc, argv, &options)) return 2;

  /* The stop signals are taken only while waiting, so that none is missed
   * between a check of the flag and the wait. */
  sigset_t stop_signals, waiting_mask;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  sigprocmask(SIG_BLOCK, &stop_signals, &waiting_mask);
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = on_stop_signal;
  sigaction(SIGTERM, &action, NULL);
  sigaction(SIGINT, &action, NULL);

  struct queue_run run;
  memset(&run, 0, sizeof run);
  fault_model_init(&run.model, &options.settings, options.seed);
  if (!held_packets_init(&run.held, kHeldCapacity)) return 1;
  struct nfq_handle *handle = nfq_open();
  int served = 0;
  if (handle == NULL)
    fprintf(stderr, "net-fault-queue: no netfilter queue connection\n");
  else if (open_queue(handle, &run, options.queue_number))
    served = serve(handle, &run, &waiting_mask);
  if (run.queue) nfq_destroy_queue(run.queue);
  if (handle) nfq_close(handle);
  held_packets_free(&run.held);
  return served ? 0 : 1;
}
