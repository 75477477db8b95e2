// Binary interface of the distributed-computing service `vxyor`, a sibling extension loaded
// through host word 9, and of the message operations a computation installs into a task
// runner's data block. The service's table reaches the other processes of a grid: typed
// point-to-point and collective operations over one communicator, with handles for element
// types and reductions. Handles are opaque words of the service. Word N sits at byte offset 8N.
#pragma once

#include <cstdint>

#include "tidemark/host/abi.h"
#include "tidemark/host/layout_pins.h"

extern "C" {

// Element type codes of the message operations (other codes give a null type handle).
enum : int32_t {
  kGridTypeByte = 1,
  kGridTypeChar = 2,
  kGridTypeInt32 = 3,
  kGridTypeUint32 = 4,
  kGridTypeInt64 = 5,
  kGridTypeDouble = 6,
  kGridTypeUint64 = 7,
};
// Reduction kinds (other kinds give a null operation handle).
enum : int32_t {
  kGridReduceMax = 1,
  kGridReduceMin = 2,
  kGridReduceSum = 3,
  kGridReduceProduct = 4,
  kGridReduceBitOr = 5,
};

// One side of a two-process exchange: the communicator, the peer and the tag. A node record's
// communicator handle is one of these (its peer is the master; the master's names a node).
struct GridPeer {
  void* communicator;
  int32_t peer;
  int32_t tag;
};

// The service's table. Every operation gives 0 or the service's status; a null handle is
// refused by the service.
struct GridServiceTable {
  int32_t defaultRoot;  // word 0: the process collectives are rooted at by default
  int32_t reserved4;
  void* types[7];      // words 1-7: handles of type codes 1-7
  void* communicator;  // word 8: the communicator of every operation
  void* reserved9[8];
  // word 17: broadcast from `root`.
  int32_t (*broadcast)(void* buffer, int32_t count, void* type, int32_t root, void* communicator);
  void* reserved18[5];
  int32_t (*rank)(void* communicator, int32_t* rank);  // word 23
  int32_t (*size)(void* communicator, int32_t* size);  // word 24
  // words 25, 26: blocking send and receive (the status word of a receive is unused: 0).
  int32_t (*send)(const void* buffer, int32_t count, void* type, int32_t peer, int32_t tag,
                  void* communicator);
  int32_t (*receive)(void* buffer, int32_t count, void* type, int32_t peer, int32_t tag,
                     void* communicator, void* zero);
  int32_t (*abort)(void* communicator, int32_t code);  // word 27
  int32_t (*barrier)(void* communicator);              // word 28
  void* reserved29[5];
  // word 34: reduction into `root`'s receive buffer; word 35: into every process's.
  int32_t (*reduce)(const void* send, void* receive, int32_t count, void* type, void* operation,
                    int32_t root, void* communicator);
  int32_t (*reduceAll)(const void* send, void* receive, int32_t count, void* type, void* operation,
                       void* communicator);
  void* reserved36;
  void* reduceKind1;  // word 37
  void* reserved38;
  void* reduceKind3;  // word 39
  // words 40, 41: non-blocking send and receive; the request is a word of the caller's.
  int32_t (*sendStart)(const void* buffer, int32_t count, void* type, int32_t peer, int32_t tag,
                       void* communicator, int64_t* request);
  int32_t (*receiveStart)(void* buffer, int32_t count, void* type, int32_t peer, int32_t tag,
                          void* communicator, int64_t* request);
  int32_t (*requestFree)(int64_t* request);                             // word 42
  int32_t (*requestCancel)(int64_t* request);                           // word 43
  int32_t (*requestWait)(int64_t* request, void* zero);                 // word 44
  int32_t (*requestTest)(int64_t* request, int32_t* done, void* zero);  // word 45
  void* reserved46;
  // word 47: sends `length` bytes to the peer of a node record's handle; *sent gets the count.
  int32_t (*peerSend)(GridPeer* handle, const void* buffer, int64_t length, int64_t* sent);
  // Words 48 to 51 are bounded in time: each waits at most the grid's time limit, so a process
  // that has gone or stopped answering gives a failed status instead of a wait without end.
  // word 48: posts a piece of text for `root` to print, marked with the number of the node it
  // comes from (-1: none); it waits in `root`'s pending text until taken.
  int32_t (*postText)(void* communicator, int32_t root, int32_t node, const char* bytes,
                      int64_t length);
  // word 49: takes, without waiting, the next piece of text other processes posted to this one:
  // at most `capacity` bytes into `buffer` (the rest of a longer piece stays pending for the
  // next call), their count in *length and the piece's node number in *node. *length is -1
  // when nothing is pending.
  int32_t (*pendingText)(void* communicator, char* buffer, int64_t capacity, int64_t* length,
                         int32_t* node);
  // words 50, 51: typed send and receive between two processes.
  int32_t (*sendWithin)(const void* buffer, int32_t count, void* type, int32_t peer, int32_t tag,
                        void* communicator);
  int32_t (*receiveWithin)(void* buffer, int32_t count, void* type, int32_t peer, int32_t tag,
                           void* communicator);
  void* reserved52[6];
  // words 58-60: gather to `root`, scatter from `root`, gather to every process.
  int32_t (*gather)(const void* send, int32_t sendCount, void* sendType, void* receive,
                    int32_t receiveCount, void* receiveType, int32_t root, void* communicator);
  int32_t (*scatter)(const void* send, int32_t sendCount, void* sendType, void* receive,
                     int32_t receiveCount, void* receiveType, int32_t root, void* communicator);
  int32_t (*gatherAll)(const void* send, int32_t sendCount, void* sendType, void* receive,
                       int32_t receiveCount, void* receiveType, void* communicator);
  void* reserved61[7];
  void* reduceKind2;  // word 68
  void* reduceKind4;  // word 69
  void* reserved70;
  void* reduceKind5;  // word 71
  void* reserved72[23];
  // word 95: every process sends a block to every other.
  int32_t (*allToAll)(const void* send, int32_t sendCount, void* sendType, void* receive,
                      int32_t receiveCount, void* receiveType, void* communicator);
  // word 96: the same with a count and a displacement per process on both sides.
  int32_t (*allToAllCounted)(const void* send, const int32_t* sendCounts,
                             const int32_t* sendDisplacements, void* sendType, void* receive,
                             const int32_t* receiveCounts, const int32_t* receiveDisplacements,
                             void* receiveType, void* communicator);
  // word 97: receives `length` bytes from the peer of a node record's handle.
  int32_t (*peerReceive)(GridPeer* handle, void* buffer, int64_t length);
};

// `vxyor`: the service's extension (its first words are an extension header).
struct GridServiceExtension {
  uint64_t magic;                                  // word 0: kExtensionMagic
  const char* name;                                // word 1: "vxyor"
  void (*release)(GridServiceExtension* service);  // word 2
  ExtensionVersionQuery interfaceVersion;          // word 3
  ExtensionVersionQuery componentVersion;          // word 4
  void* reserved5[4];
  // word 9: the service table of this launch's grid; null when the process is not on one.
  GridServiceTable* (*table)(GridServiceExtension* service);
};

}  // extern "C"

TM_PIN_OFFSET(GridServiceTable, types, 8);
TM_PIN_OFFSET(GridServiceTable, communicator, 64);
TM_PIN_OFFSET(GridServiceTable, broadcast, 136);
TM_PIN_OFFSET(GridServiceTable, rank, 184);
TM_PIN_OFFSET(GridServiceTable, size, 192);
TM_PIN_OFFSET(GridServiceTable, send, 200);
TM_PIN_OFFSET(GridServiceTable, receive, 208);
TM_PIN_OFFSET(GridServiceTable, abort, 216);
TM_PIN_OFFSET(GridServiceTable, barrier, 224);
TM_PIN_OFFSET(GridServiceTable, reduce, 272);
TM_PIN_OFFSET(GridServiceTable, reduceAll, 280);
TM_PIN_OFFSET(GridServiceTable, reduceKind1, 296);
TM_PIN_OFFSET(GridServiceTable, reduceKind3, 312);
TM_PIN_OFFSET(GridServiceTable, sendStart, 320);
TM_PIN_OFFSET(GridServiceTable, receiveStart, 328);
TM_PIN_OFFSET(GridServiceTable, requestFree, 336);
TM_PIN_OFFSET(GridServiceTable, requestCancel, 344);
TM_PIN_OFFSET(GridServiceTable, requestWait, 352);
TM_PIN_OFFSET(GridServiceTable, requestTest, 360);
TM_PIN_OFFSET(GridServiceTable, peerSend, 376);
TM_PIN_OFFSET(GridServiceTable, postText, 384);
TM_PIN_OFFSET(GridServiceTable, pendingText, 392);
TM_PIN_OFFSET(GridServiceTable, sendWithin, 400);
TM_PIN_OFFSET(GridServiceTable, receiveWithin, 408);
TM_PIN_OFFSET(GridServiceTable, gather, 464);
TM_PIN_OFFSET(GridServiceTable, scatter, 472);
TM_PIN_OFFSET(GridServiceTable, gatherAll, 480);
TM_PIN_OFFSET(GridServiceTable, reduceKind2, 544);
TM_PIN_OFFSET(GridServiceTable, reduceKind4, 552);
TM_PIN_OFFSET(GridServiceTable, reduceKind5, 568);
TM_PIN_OFFSET(GridServiceTable, allToAll, 760);
TM_PIN_OFFSET(GridServiceTable, allToAllCounted, 768);
TM_PIN_OFFSET(GridServiceTable, peerReceive, 776);
TM_PIN_WORD(GridServiceExtension, release, 2);
TM_PIN_WORD(GridServiceExtension, table, 9);
