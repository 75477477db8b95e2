#include "host/grid/grid_service.h"

#include <mpi.h>

#include <algorithm>
#include <climits>
#include <new>

#include "host/host_impl.h"
#include "tidemark/host/grid_service_abi.h"

namespace host::grid {
namespace {

// Handles are the addresses of these: the library's handles are not words of a fixed kind.
struct Handles {
  MPI_Datatype types[7] = {MPI_BYTE,    MPI_CHAR,   MPI_INT32_T, MPI_UINT32_T,
                           MPI_INT64_T, MPI_DOUBLE, MPI_UINT64_T};
  MPI_Op reductions[5] = {MPI_MAX, MPI_MIN, MPI_SUM, MPI_PROD, MPI_BOR};
  MPI_Comm world = MPI_COMM_WORLD;
};

static_assert(sizeof(MPI_Request) <= sizeof(int64_t), "a request must fit the caller's word");

MPI_Datatype type(void* handle) { return *static_cast<MPI_Datatype*>(handle); }
MPI_Op operation(void* handle) { return *static_cast<MPI_Op*>(handle); }
MPI_Comm comm(void* handle) { return *static_cast<MPI_Comm*>(handle); }
MPI_Request* request(int64_t* word) { return reinterpret_cast<MPI_Request*>(word); }

// A null handle is refused before the library sees it.
constexpr int32_t kRefused = MPI_ERR_ARG;
int32_t status(int code) { return code == MPI_SUCCESS ? 0 : code; }

int32_t opBroadcast(void* buffer, int32_t count, void* t, int32_t root, void* c) {
  if (t == nullptr || c == nullptr) return kRefused;
  return status(MPI_Bcast(buffer, count, type(t), root, comm(c)));
}
int32_t opRank(void* c, int32_t* rank) {
  if (c == nullptr || rank == nullptr) return kRefused;
  return status(MPI_Comm_rank(comm(c), rank));
}
int32_t opSize(void* c, int32_t* size) {
  if (c == nullptr || size == nullptr) return kRefused;
  return status(MPI_Comm_size(comm(c), size));
}
int32_t opSend(const void* buffer, int32_t count, void* t, int32_t peer, int32_t tag, void* c) {
  if (t == nullptr || c == nullptr) return kRefused;
  return status(MPI_Send(buffer, count, type(t), peer, tag, comm(c)));
}
int32_t opReceive(void* buffer, int32_t count, void* t, int32_t peer, int32_t tag, void* c, void*) {
  if (t == nullptr || c == nullptr) return kRefused;
  return status(MPI_Recv(buffer, count, type(t), peer, tag, comm(c), MPI_STATUS_IGNORE));
}
int32_t opAbort(void* c, int32_t code) {
  if (c == nullptr) return kRefused;
  return status(MPI_Abort(comm(c), code));
}
int32_t opBarrier(void* c) {
  if (c == nullptr) return kRefused;
  return status(MPI_Barrier(comm(c)));
}
int32_t opReduce(const void* send, void* receive, int32_t count, void* t, void* o, int32_t root,
                 void* c) {
  if (t == nullptr || o == nullptr || c == nullptr) return kRefused;
  return status(MPI_Reduce(send, receive, count, type(t), operation(o), root, comm(c)));
}
int32_t opReduceAll(const void* send, void* receive, int32_t count, void* t, void* o, void* c) {
  if (t == nullptr || o == nullptr || c == nullptr) return kRefused;
  return status(MPI_Allreduce(send, receive, count, type(t), operation(o), comm(c)));
}
int32_t opSendStart(const void* buffer, int32_t count, void* t, int32_t peer, int32_t tag, void* c,
                    int64_t* r) {
  if (t == nullptr || c == nullptr || r == nullptr) return kRefused;
  return status(MPI_Isend(buffer, count, type(t), peer, tag, comm(c), request(r)));
}
int32_t opReceiveStart(void* buffer, int32_t count, void* t, int32_t peer, int32_t tag, void* c,
                       int64_t* r) {
  if (t == nullptr || c == nullptr || r == nullptr) return kRefused;
  return status(MPI_Irecv(buffer, count, type(t), peer, tag, comm(c), request(r)));
}
int32_t opRequestFree(int64_t* r) {
  return r == nullptr ? kRefused : status(MPI_Request_free(request(r)));
}
int32_t opRequestCancel(int64_t* r) {
  return r == nullptr ? kRefused : status(MPI_Cancel(request(r)));
}
int32_t opRequestWait(int64_t* r, void*) {
  return r == nullptr ? kRefused : status(MPI_Wait(request(r), MPI_STATUS_IGNORE));
}
int32_t opRequestTest(int64_t* r, int32_t* done, void*) {
  if (r == nullptr || done == nullptr) return kRefused;
  return status(MPI_Test(request(r), done, MPI_STATUS_IGNORE));
}
// The peer exchanges move bytes in pieces the library's counts can hold.
int32_t opPeerSend(GridPeer* peer, const void* buffer, int64_t length, int64_t* sent) {
  if (peer == nullptr || peer->communicator == nullptr || length < 0 ||
      (length > 0 && buffer == nullptr))
    return kRefused;
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  int64_t done = 0;
  do {
    const int piece = static_cast<int>(std::min<int64_t>(length - done, INT_MAX));
    if (const int code = MPI_Send(bytes + done, piece, MPI_BYTE, peer->peer, peer->tag,
                                  comm(peer->communicator));
        code != MPI_SUCCESS)
      return code;
    done += piece;
  } while (done < length);
  if (sent != nullptr) *sent = done;
  return 0;
}
int32_t opPeerReceive(GridPeer* peer, void* buffer, int64_t length) {
  if (peer == nullptr || peer->communicator == nullptr || length < 0 ||
      (length > 0 && buffer == nullptr))
    return kRefused;
  auto* bytes = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  do {
    const int piece = static_cast<int>(std::min<int64_t>(length - done, INT_MAX));
    if (const int code = MPI_Recv(bytes + done, piece, MPI_BYTE, peer->peer, peer->tag,
                                  comm(peer->communicator), MPI_STATUS_IGNORE);
        code != MPI_SUCCESS)
      return code;
    done += piece;
  } while (done < length);
  return 0;
}
int32_t opGather(const void* send, int32_t sendCount, void* sendType, void* receive,
                 int32_t receiveCount, void* receiveType, int32_t root, void* c) {
  if (sendType == nullptr || receiveType == nullptr || c == nullptr) return kRefused;
  return status(MPI_Gather(send, sendCount, type(sendType), receive, receiveCount,
                           type(receiveType), root, comm(c)));
}
int32_t opScatter(const void* send, int32_t sendCount, void* sendType, void* receive,
                  int32_t receiveCount, void* receiveType, int32_t root, void* c) {
  if (sendType == nullptr || receiveType == nullptr || c == nullptr) return kRefused;
  return status(MPI_Scatter(send, sendCount, type(sendType), receive, receiveCount,
                            type(receiveType), root, comm(c)));
}
int32_t opGatherAll(const void* send, int32_t sendCount, void* sendType, void* receive,
                    int32_t receiveCount, void* receiveType, void* c) {
  if (sendType == nullptr || receiveType == nullptr || c == nullptr) return kRefused;
  return status(MPI_Allgather(send, sendCount, type(sendType), receive, receiveCount,
                              type(receiveType), comm(c)));
}
int32_t opAllToAll(const void* send, int32_t sendCount, void* sendType, void* receive,
                   int32_t receiveCount, void* receiveType, void* c) {
  if (sendType == nullptr || receiveType == nullptr || c == nullptr) return kRefused;
  return status(MPI_Alltoall(send, sendCount, type(sendType), receive, receiveCount,
                             type(receiveType), comm(c)));
}
int32_t opAllToAllCounted(const void* send, const int32_t* sendCounts,
                          const int32_t* sendDisplacements, void* sendType, void* receive,
                          const int32_t* receiveCounts, const int32_t* receiveDisplacements,
                          void* receiveType, void* c) {
  if (sendType == nullptr || receiveType == nullptr || c == nullptr) return kRefused;
  return status(MPI_Alltoallv(send, sendCounts, sendDisplacements, type(sendType), receive,
                              receiveCounts, receiveDisplacements, type(receiveType), comm(c)));
}

// The launch's table: made once, when the library is running, and kept for the process (the
// handles behind it are the library's own constants).
GridServiceTable* launchTable() {
  int initialized = 0, finalized = 0;
  MPI_Initialized(&initialized);
  MPI_Finalized(&finalized);
  if (initialized == 0 || finalized != 0) return nullptr;
  static Handles handles;
  static GridServiceTable table = [] {
    GridServiceTable t{};
    t.defaultRoot = 0;
    for (int i = 0; i < 7; ++i) t.types[i] = &handles.types[i];
    t.communicator = &handles.world;
    t.reduceKind1 = &handles.reductions[0];
    t.reduceKind2 = &handles.reductions[1];
    t.reduceKind3 = &handles.reductions[2];
    t.reduceKind4 = &handles.reductions[3];
    t.reduceKind5 = &handles.reductions[4];
    t.broadcast = opBroadcast;
    t.rank = opRank;
    t.size = opSize;
    t.send = opSend;
    t.receive = opReceive;
    t.abort = opAbort;
    t.barrier = opBarrier;
    t.reduce = opReduce;
    t.reduceAll = opReduceAll;
    t.sendStart = opSendStart;
    t.receiveStart = opReceiveStart;
    t.requestFree = opRequestFree;
    t.requestCancel = opRequestCancel;
    t.requestWait = opRequestWait;
    t.requestTest = opRequestTest;
    t.peerSend = opPeerSend;
    t.gather = opGather;
    t.scatter = opScatter;
    t.gatherAll = opGatherAll;
    t.allToAll = opAllToAll;
    t.allToAllCounted = opAllToAllCounted;
    t.peerReceive = opPeerReceive;
    return t;
  }();
  return &table;
}

struct ServiceObject {
  GridServiceExtension table;  // first: the table pointer is the service
};

GridServiceTable* serviceTable(GridServiceExtension*) { return launchTable(); }

void serviceRelease(GridServiceExtension* service) {
  delete reinterpret_cast<ServiceObject*>(service);
}

void* createGridService(HostServices*, HostMessageSink* sink) {
  auto* service = new (std::nothrow) ServiceObject{};
  if (service == nullptr) {
    sinkReport(sink, 4, kHostStatusNoMemory);
    return nullptr;
  }
  fillSiblingHeader(service->table, "vxyor", serviceRelease);
  service->table.table = serviceTable;
  return &service->table;
}

}  // namespace

void registerGridService(Host& host) { host.registerSibling("vxyor", createGridService); }

}  // namespace host::grid
