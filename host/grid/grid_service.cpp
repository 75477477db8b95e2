/*
 * Builds one process-wide table of functions that pass calls on to MPI, and hands it out through
 * small service objects the host creates by name. The table gives callers addresses of MPI's
 * types, reductions and world communicator; they pass these back as opaque handles, which the
 * operations check for null and then dereference. Results come back as 0 or an error code. The
 * plain operations wait as long as MPI itself does, while the later group works against a deadline
 * and shares locked process state for unfinished sends and partly read text. There is a table only
 * between MPI's start and its shutdown.
 */
#include "host/grid/grid_service.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "host/grid/grid_wait.h"
#include "host/grid/mpi_library.h"
#include "host/platform/host_impl.h"
#include "runtime/table_word.h"
#include "tidemark/host/grid_service_abi.h"

namespace host::grid {
namespace {

// Handles are the addresses of these: the library's handles are not words of a fixed kind.
struct Handles {
  // The order is part of the contract: launchTable copies these addresses by index into the
  // table's types, so index 0 is the byte type and index 5 the double. Moving an entry changes
  // what a caller's type code means.
  MPI_Datatype types[7] = {mpi().byteType,  mpi().charType,   mpi().int32Type, mpi().uint32Type,
                           mpi().int64Type, mpi().doubleType, mpi().uint64Type};
  // Positions map to reduceKind1 through reduceKind5 in launchTable: maximum, minimum, sum,
  // product, bitwise or.
  MPI_Op reductions[5] = {mpi().maxOp, mpi().minOp, mpi().sumOp, mpi().prodOp, mpi().bitOrOp};
  MPI_Comm world = mpi().commWorld;
};

// request() reinterprets the caller's 64-bit word as an MPI_Request and MPI writes through it, so
// a larger request would overwrite memory past the word.
static_assert(sizeof(MPI_Request) <= sizeof(int64_t), "a request must fit the caller's word");

// Dereferences without a check, as do operation() and comm(): callers must have refused null
// first, and the handle must be an address taken from the table or one pointing to the same kind
// of MPI handle.
MPI_Datatype type(void* handle) { return *static_cast<MPI_Datatype*>(handle); }
MPI_Op operation(void* handle) { return *static_cast<MPI_Op*>(handle); }
MPI_Comm comm(void* handle) { return *static_cast<MPI_Comm*>(handle); }
// No copy is made. MPI updates the caller's own word, so a completed wait or test leaves the null
// request in it.
MPI_Request* request(int64_t* word) { return reinterpret_cast<MPI_Request*>(word); }

// A null handle is refused before the library sees it.
constexpr int32_t kRefused = MPI_ERR_ARG;
int32_t status(int code) { return code == MPI_SUCCESS ? 0 : code; }

// Only the handles are checked; count, root and buffer go to MPI as they are, and its error code
// comes back. The other plain forwards work the same way.
int32_t opBroadcast(void* buffer, int32_t count, void* t, int32_t root, void* c) {
  if (t == nullptr || c == nullptr) return kRefused;
  return status(mpi().Bcast(buffer, count, type(t), root, comm(c)));
}
int32_t opRank(void* c, int32_t* rank) {
  if (c == nullptr || rank == nullptr) return kRefused;
  return status(mpi().Comm_rank(comm(c), rank));
}
int32_t opSize(void* c, int32_t* size) {
  if (c == nullptr || size == nullptr) return kRefused;
  return status(mpi().Comm_size(comm(c), size));
}
int32_t opSend(const void* buffer, int32_t count, void* t, int32_t peer, int32_t tag, void* c) {
  if (t == nullptr || c == nullptr) return kRefused;
  return status(mpi().Send(buffer, count, type(t), peer, tag, comm(c)));
}
// The final parameter is ignored and MPI's status is dropped, so a caller cannot learn from here
// how many elements arrived or, with a wildcard, from whom.
int32_t opReceive(void* buffer, int32_t count, void* t, int32_t peer, int32_t tag, void* c, void*) {
  if (t == nullptr || c == nullptr) return kRefused;
  return status(mpi().Recv(buffer, count, type(t), peer, tag, comm(c), MPI_STATUS_IGNORE));
}
int32_t opAbort(void* c, int32_t code) {
  if (c == nullptr) return kRefused;
  return status(mpi().Abort(comm(c), code));
}
int32_t opBarrier(void* c) {
  if (c == nullptr) return kRefused;
  return status(mpi().Barrier(comm(c)));
}
int32_t opReduce(const void* send, void* receive, int32_t count, void* t, void* o, int32_t root,
                 void* c) {
  if (t == nullptr || o == nullptr || c == nullptr) return kRefused;
  return status(mpi().Reduce(send, receive, count, type(t), operation(o), root, comm(c)));
}
int32_t opReduceAll(const void* send, void* receive, int32_t count, void* t, void* o, void* c) {
  if (t == nullptr || o == nullptr || c == nullptr) return kRefused;
  return status(mpi().Allreduce(send, receive, count, type(t), operation(o), comm(c)));
}
// Returns before the transfer is complete. The buffer belongs to MPI until opRequestWait, or an
// opRequestTest that sets done, has finished the request in r; opReceiveStart has the same rule.
int32_t opSendStart(const void* buffer, int32_t count, void* t, int32_t peer, int32_t tag, void* c,
                    int64_t* r) {
  if (t == nullptr || c == nullptr || r == nullptr) return kRefused;
  return status(mpi().Isend(buffer, count, type(t), peer, tag, comm(c), request(r)));
}
int32_t opReceiveStart(void* buffer, int32_t count, void* t, int32_t peer, int32_t tag, void* c,
                       int64_t* r) {
  if (t == nullptr || c == nullptr || r == nullptr) return kRefused;
  return status(mpi().Irecv(buffer, count, type(t), peer, tag, comm(c), request(r)));
}
// Gives up the handle without waiting: a transfer under way may still use its buffer, and its
// completion can no longer be seen through this word.
int32_t opRequestFree(int64_t* r) {
  return r == nullptr ? kRefused : status(mpi().Request_free(request(r)));
}
// Cancelling only asks. The request still has to be finished with a wait or test, or freed, before
// its buffer is reused.
int32_t opRequestCancel(int64_t* r) {
  return r == nullptr ? kRefused : status(mpi().Cancel(request(r)));
}
int32_t opRequestWait(int64_t* r, void*) {
  return r == nullptr ? kRefused : status(mpi().Wait(request(r), MPI_STATUS_IGNORE));
}
// An unfinished request is not an error: the result is 0 and done is 0, so callers must look at
// both.
int32_t opRequestTest(int64_t* r, int32_t* done, void*) {
  if (r == nullptr || done == nullptr) return kRefused;
  return status(mpi().Test(request(r), done, MPI_STATUS_IGNORE));
}
// The peer exchanges move bytes in pieces the library's counts can hold.
int32_t opPeerSend(GridPeer* peer, const void* buffer, int64_t length, int64_t* sent) {
  if (peer == nullptr || peer->communicator == nullptr || length < 0 ||
      (length > 0 && buffer == nullptr))
    return kRefused;
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  int64_t done = 0;
  // The body runs at least once, so a length of zero still sends one empty message. opPeerReceive
  // loops the same way and waits for it; skipping it on one side would leave the two out of step.
  do {
    // The minimum is taken in 64 bits before narrowing, so the cast cannot overflow.
    const int piece = static_cast<int>(std::min<int64_t>(length - done, INT_MAX));
    if (const int code = mpi().Send(bytes + done, piece, mpi().byteType, peer->peer, peer->tag,
                                    comm(peer->communicator));
        code != MPI_SUCCESS)
      return code;
    done += piece;
  } while (done < length);
  if (sent != nullptr) *sent = done;
  return 0;
}
// Cuts length into the same pieces as opPeerSend, so both ends must pass the same length for the
// messages to pair up.
int32_t opPeerReceive(GridPeer* peer, void* buffer, int64_t length) {
  if (peer == nullptr || peer->communicator == nullptr || length < 0 ||
      (length > 0 && buffer == nullptr))
    return kRefused;
  auto* bytes = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  do {
    const int piece = static_cast<int>(std::min<int64_t>(length - done, INT_MAX));
    if (const int code = mpi().Recv(bytes + done, piece, mpi().byteType, peer->peer, peer->tag,
                                    comm(peer->communicator), MPI_STATUS_IGNORE);
        code != MPI_SUCCESS)
      return code;
    done += piece;
  } while (done < length);
  return 0;
}
// receiveCount is the number of elements from each process, not the total. Both types must be
// non-null on every process, even though MPI reads the receiving side only at the root.
int32_t opGather(const void* send, int32_t sendCount, void* sendType, void* receive,
                 int32_t receiveCount, void* receiveType, int32_t root, void* c) {
  if (sendType == nullptr || receiveType == nullptr || c == nullptr) return kRefused;
  return status(mpi().Gather(send, sendCount, type(sendType), receive, receiveCount,
                             type(receiveType), root, comm(c)));
}
// sendCount is the share of each process, not the total. The sending type is required on every
// process, although MPI reads it only at the root.
int32_t opScatter(const void* send, int32_t sendCount, void* sendType, void* receive,
                  int32_t receiveCount, void* receiveType, int32_t root, void* c) {
  if (sendType == nullptr || receiveType == nullptr || c == nullptr) return kRefused;
  return status(mpi().Scatter(send, sendCount, type(sendType), receive, receiveCount,
                              type(receiveType), root, comm(c)));
}
int32_t opGatherAll(const void* send, int32_t sendCount, void* sendType, void* receive,
                    int32_t receiveCount, void* receiveType, void* c) {
  if (sendType == nullptr || receiveType == nullptr || c == nullptr) return kRefused;
  return status(mpi().Allgather(send, sendCount, type(sendType), receive, receiveCount,
                                type(receiveType), comm(c)));
}
int32_t opAllToAll(const void* send, int32_t sendCount, void* sendType, void* receive,
                   int32_t receiveCount, void* receiveType, void* c) {
  if (sendType == nullptr || receiveType == nullptr || c == nullptr) return kRefused;
  return status(mpi().Alltoall(send, sendCount, type(sendType), receive, receiveCount,
                               type(receiveType), comm(c)));
}
// The count and displacement arrays hold one entry per process of the communicator, and
// displacements are in elements of their type, not bytes.
int32_t opAllToAllCounted(const void* send, const int32_t* sendCounts,
                          const int32_t* sendDisplacements, void* sendType, void* receive,
                          const int32_t* receiveCounts, const int32_t* receiveDisplacements,
                          void* receiveType, void* c) {
  if (sendType == nullptr || receiveType == nullptr || c == nullptr) return kRefused;
  return status(mpi().Alltoallv(send, sendCounts, sendDisplacements, type(sendType), receive,
                                receiveCounts, receiveDisplacements, type(receiveType), comm(c)));
}

// --- Words 48 to 51: bounded in time ------------------------------------------------------

// Pieces of text posted to a process travel under a tag of their own: an int32 node number,
// then the bytes.
constexpr int kTextTag = 32001;

// Worked out anew for each operation, so the limit applies to one call and is not shared by a
// series of them.
GridClock::time_point deadline() { return GridClock::now() + gridTimeLimitSetting(); }

// The bytes of sends given up on (the library may still read them) and the piece of text this
// process is handing out: the service is one per process, like the launch it serves.
struct ProcessState {
  // Guards all the fields below; opPendingText holds it for its whole run, so two callers cannot
  // interleave slices of one piece.
  std::mutex mutex;
  // Entries are only added here, never removed, because nothing tells when MPI has stopped reading
  // them.
  std::vector<std::vector<uint8_t>> abandoned;
  std::vector<uint8_t> piece;  // the piece being taken, its node number first
  size_t taken = 0;            // bytes of it already handed out (after the node number)
  // True only while piece has at least its four-byte node number and is not yet used up.
  bool holding = false;
};
ProcessState& processState() {
  static ProcessState state;
  return state;
}

// Sends a copy of `bytes` and waits for it within the time limit.
int32_t sendCopyWithin(std::vector<uint8_t> bytes, int peer, int tag, MPI_Comm c) {
  if (bytes.size() > static_cast<size_t>(INT_MAX)) return kRefused;
  MPI_Request request = mpi().requestNull;
  if (const int code = mpi().Isend(bytes.data(), static_cast<int>(bytes.size()), mpi().byteType,
                                   peer, tag, c, &request);
      code != MPI_SUCCESS)
    return code;
  const int32_t waited = waitWithin(request, deadline());
  // Any failed wait may leave MPI reading the bytes, and letting the vector die here would free
  // them under it. Moving it into the list keeps the same heap block, so the address given to
  // Isend stays valid.
  if (waited != 0) {
    ProcessState& state = processState();
    std::lock_guard guard(state.mutex);
    state.abandoned.push_back(std::move(bytes));
  }
  return waited;
}

// The words that copy what they send or hold what they receive: out of memory or any other
// failure of theirs is the library's error code, never an exception into the caller.
constexpr RtWordStatuses kCopyingWordStatuses{MPI_ERR_NO_MEM, MPI_ERR_OTHER, MPI_ERR_OTHER};

// The length limit leaves room for the node number within an int count: 2,147,483,643 bytes of
// text plus 4 make exactly INT_MAX. An empty text is allowed and travels as the node number alone.
int32_t opPostText(void* c, int32_t root, int32_t node, const char* bytes, int64_t length) {
  if (c == nullptr || length < 0 || length > INT_MAX - 4 || (length > 0 && bytes == nullptr))
    return kRefused;
  std::vector<uint8_t> message(4 + static_cast<size_t>(length));
  std::memcpy(message.data(), &node, 4);
  if (length > 0) std::memcpy(message.data() + 4, bytes, static_cast<size_t>(length));
  return sendCopyWithin(std::move(message), root, kTextTag, comm(c));
}

// Hands out posted text in slices and never waits for one to come. On success a length of -1 means
// nothing is waiting, while 0 is an empty text or a zero capacity. With 10 bytes of text and a
// capacity of 4, successive calls give 4, 4 and 2, each with the same node number, and the third
// releases the piece.
int32_t opPendingText(void* c, char* buffer, int64_t capacity, int64_t* length, int32_t* node) {
  if (c == nullptr || length == nullptr || capacity < 0 || (capacity > 0 && buffer == nullptr))
    return kRefused;
  *length = -1;
  ProcessState& state = processState();
  std::lock_guard guard(state.mutex);
  if (!state.holding) {
    int found = 0;
    MPI_Message message = mpi().messageNull;
    MPI_Status status{};
    // A matched probe claims the message it finds, so the Mrecv below gets exactly that one even
    // if another thread receives under the same tag.
    if (const int code =
            mpi().Improbe(MPI_ANY_SOURCE, kTextTag, comm(c), &found, &message, &status);
        code != MPI_SUCCESS)
      return code;
    if (found == 0) return 0;
    int count = 0;
    // A claimed message has to be received, so an unreadable count becomes zero instead of ending
    // the call here.
    if (mpi().Get_count(&status, mpi().byteType, &count) != MPI_SUCCESS || count < 0) count = 0;
    state.piece.assign(static_cast<size_t>(count), 0);
    // holding is still false at this point, so after a failure the next call probes afresh rather
    // than handing out a half-filled piece.
    if (const int code =
            mpi().Mrecv(state.piece.data(), count, mpi().byteType, &message, MPI_STATUS_IGNORE);
        code != MPI_SUCCESS)
      return code;
    // A piece too short for its node number is text of no node.
    if (state.piece.size() < 4) state.piece.assign(4, 0xFF);
    state.taken = 0;
    state.holding = true;
  }
  // Cannot wrap below zero: a held piece has at least 4 bytes and taken never passes the text's
  // size. The four 0xFF bytes put in for a short piece read as node -1 with no text left.
  const size_t left = state.piece.size() - 4 - state.taken;
  const size_t handed = std::min(left, static_cast<size_t>(capacity));
  if (handed > 0) std::memcpy(buffer, state.piece.data() + 4 + state.taken, handed);
  if (node != nullptr) std::memcpy(node, state.piece.data(), 4);
  state.taken += handed;
  *length = static_cast<int64_t>(handed);
  // Also true at once for an empty text, which is therefore reported once and then dropped.
  if (state.taken == state.piece.size() - 4) {
    state.holding = false;
    state.piece.clear();
  }
  return 0;
}

// Turns the elements into a byte count and sends a private copy as bytes. The total must fit an
// int: 300,000,000 elements of 8 bytes make 2,400,000,000 and are refused, though the count alone
// would fit.
int32_t opSendWithin(const void* buffer, int32_t count, void* t, int32_t peer, int32_t tag,
                     void* c) {
  if (t == nullptr || c == nullptr || count < 0) return kRefused;
  int unit = 0;
  if (mpi().Type_size(type(t), &unit) != MPI_SUCCESS || unit <= 0) return kRefused;
  // Widened before multiplying, so the product is exact and the limit test below can be relied on.
  const int64_t bytes = int64_t{count} * unit;
  if (bytes > INT_MAX || (bytes > 0 && buffer == nullptr)) return kRefused;
  // The copy outlives a send given up on.
  const auto* first = static_cast<const uint8_t*>(buffer);
  return sendCopyWithin(std::vector<uint8_t>(first, first + bytes), peer, tag, comm(c));
}

// Receives straight into the caller's buffer, with no copy in between as on the sending side; the
// wait is told that the request is a receive.
int32_t opReceiveWithin(void* buffer, int32_t count, void* t, int32_t peer, int32_t tag, void* c) {
  if (t == nullptr || c == nullptr || count < 0 || (count > 0 && buffer == nullptr))
    return kRefused;
  MPI_Request request = mpi().requestNull;
  if (const int code = mpi().Irecv(buffer, count, type(t), peer, tag, comm(c), &request);
      code != MPI_SUCCESS)
    return code;
  return waitWithin(request, deadline(), GridRequestKind::kReceive);
}

// The launch's table: made once, when the library is running, and kept for the process (the
// handles behind it are the library's own constants).
GridServiceTable* launchTable() {
  // Has to come first: the calls below go through mpi(), which needs the library loaded.
  if (!mpiLoaded()) return nullptr;
  int initialized = 0, finalized = 0;
  mpi().Initialized(&initialized);
  mpi().Finalized(&finalized);
  // MPI allows these two queries at any time but hardly anything else before its start or after
  // its shutdown. The null answer is not remembered, so a later call can succeed once MPI is
  // running.
  if (initialized == 0 || finalized != 0) return nullptr;
  // Initialised on the first call that gets past the checks, because its initialisers read mpi().
  // It must come before the table, which stores addresses inside it, and must live as long.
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
    // These three build vectors or take the lock, which can throw; the wrapper turns an exception
    // into one of the codes in kCopyingWordStatuses. The plain forwards need no wrapper.
    t.postText = rtNoThrowWord<opPostText, kCopyingWordStatuses>;
    t.pendingText = rtNoThrowWord<opPendingText, kCopyingWordStatuses>;
    t.sendWithin = rtNoThrowWord<opSendWithin, kCopyingWordStatuses>;
    t.receiveWithin = opReceiveWithin;
    return t;
  }();
  return &table;
}

// serviceRelease casts the table's address back to this type before deleting, which works only
// while the table is the first member.
struct ServiceObject {
  GridServiceExtension table;  // first: the table pointer is the service
};

// Every service object gets the same table. The state of MPI is checked on each call, so the
// answer can be null and may change during the run.
GridServiceTable* serviceTable(GridServiceExtension*) { return launchTable(); }

// Accepts only a pointer made by createGridService, since it ends in a matching delete.
void serviceRelease(GridServiceExtension* service) {
  delete reinterpret_cast<ServiceObject*>(service);
}

// Succeeds even when MPI is not running; that shows only later, as a null from serviceTable. When
// memory runs out it reports to the sink and returns null instead of throwing. The caller owns the
// result and gives it up through serviceRelease.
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

// The name must stay the same as the one createGridService writes into the service's header.
void registerGridService(Host& host) { host.registerSibling("vxyor", createGridService); }

}  // namespace host::grid
