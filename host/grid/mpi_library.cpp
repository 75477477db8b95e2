/*
 * Opens the message-passing library at run time and fills one process-wide table with the
 * addresses of its functions and predefined handles. The first loadMpi runs load once and
 * publishes the result, success or failure, through an atomic pointer; later calls only read that
 * result. mpiLoaded and mpi read the same pointer and never start a load, so a loadMpi that gave
 * true has to come before mpi is used.
 */
#include "host/grid/mpi_library.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>

namespace host::grid {
namespace {

// The outcome of the one load attempt. While ok is false the table may be empty or partly filled,
// and failure holds the reason.
struct Loaded {
  MpiLibrary table{};
  bool ok = false;
  std::string failure;
};

// Stores the symbol's address in *out, null when the library lacks it. Only the first absent name
// goes into *missing, so a caller can look up a whole run of names and test the string once at the
// end.
template <class Pointer>
bool find(void* library, const char* name, Pointer* out, std::string* missing) {
  void* symbol = dlsym(library, name);
  if (symbol == nullptr && missing->empty()) *missing = name;
  *out = reinterpret_cast<Pointer>(symbol);
  return symbol != nullptr;
}

// A predefined handle of Open MPI: the address of the library's object of that name.
template <class Handle>
void handle(void* library, const char* name, Handle* out, std::string* missing) {
  void* object = nullptr;
  // The object's address is itself the handle, so nothing is read through it; an absent object
  // leaves a null handle and its name in *missing.
  find(library, name, &object, missing);
  *out = static_cast<Handle>(object);
}

Loaded load() {
  Loaded out;
  // Global, as Open MPI's own components, which it loads as it starts, resolve its symbols.
  void* library = dlopen(TM_MPI_LIBRARY, RTLD_NOW | RTLD_GLOBAL);
  if (library == nullptr) {
    // dlerror clears its text once read, so it is called once and the result kept for both the
    // test and the message.
    const char* reason = dlerror();
    out.failure = std::string("the message-passing library could not be loaded: ") +
                  (reason != nullptr ? reason : TM_MPI_LIBRARY);
    return out;
  }
  MpiLibrary& t = out.table;
  std::string missing;
  // The cast in find is unchecked: the quoted name and the field must agree, or a call would go
  // through the wrong function type.
  find(library, "MPI_Abort", &t.Abort, &missing);
  find(library, "MPI_Allgather", &t.Allgather, &missing);
  find(library, "MPI_Allreduce", &t.Allreduce, &missing);
  find(library, "MPI_Alltoall", &t.Alltoall, &missing);
  find(library, "MPI_Alltoallv", &t.Alltoallv, &missing);
  find(library, "MPI_Barrier", &t.Barrier, &missing);
  find(library, "MPI_Bcast", &t.Bcast, &missing);
  find(library, "MPI_Cancel", &t.Cancel, &missing);
  find(library, "MPI_Comm_disconnect", &t.Comm_disconnect, &missing);
  find(library, "MPI_Comm_free", &t.Comm_free, &missing);
  find(library, "MPI_Comm_get_parent", &t.Comm_get_parent, &missing);
  find(library, "MPI_Comm_rank", &t.Comm_rank, &missing);
  find(library, "MPI_Comm_set_errhandler", &t.Comm_set_errhandler, &missing);
  find(library, "MPI_Comm_size", &t.Comm_size, &missing);
  find(library, "MPI_Comm_spawn", &t.Comm_spawn, &missing);
  find(library, "MPI_Error_string", &t.Error_string, &missing);
  find(library, "MPI_Finalize", &t.Finalize, &missing);
  find(library, "MPI_Finalized", &t.Finalized, &missing);
  find(library, "MPI_Gather", &t.Gather, &missing);
  find(library, "MPI_Get_count", &t.Get_count, &missing);
  find(library, "MPI_Ibarrier", &t.Ibarrier, &missing);
  find(library, "MPI_Improbe", &t.Improbe, &missing);
  find(library, "MPI_Info_create", &t.Info_create, &missing);
  find(library, "MPI_Info_free", &t.Info_free, &missing);
  find(library, "MPI_Info_set", &t.Info_set, &missing);
  find(library, "MPI_Init_thread", &t.Init_thread, &missing);
  find(library, "MPI_Initialized", &t.Initialized, &missing);
  find(library, "MPI_Intercomm_merge", &t.Intercomm_merge, &missing);
  find(library, "MPI_Iprobe", &t.Iprobe, &missing);
  find(library, "MPI_Irecv", &t.Irecv, &missing);
  find(library, "MPI_Isend", &t.Isend, &missing);
  find(library, "MPI_Mrecv", &t.Mrecv, &missing);
  find(library, "MPI_Recv", &t.Recv, &missing);
  find(library, "MPI_Reduce", &t.Reduce, &missing);
  find(library, "MPI_Request_free", &t.Request_free, &missing);
  find(library, "MPI_Scatter", &t.Scatter, &missing);
  find(library, "MPI_Send", &t.Send, &missing);
  find(library, "MPI_Test", &t.Test, &missing);
  find(library, "MPI_Test_cancelled", &t.Test_cancelled, &missing);
  find(library, "MPI_Type_size", &t.Type_size, &missing);
  find(library, "MPI_Wait", &t.Wait, &missing);
  handle(library, "ompi_mpi_comm_world", &t.commWorld, &missing);
  handle(library, "ompi_mpi_comm_self", &t.commSelf, &missing);
  handle(library, "ompi_mpi_comm_null", &t.commNull, &missing);
  handle(library, "ompi_request_null", &t.requestNull, &missing);
  handle(library, "ompi_message_null", &t.messageNull, &missing);
  handle(library, "ompi_mpi_info_null", &t.infoNull, &missing);
  handle(library, "ompi_mpi_errors_return", &t.errorsReturn, &missing);
  handle(library, "ompi_mpi_byte", &t.byteType, &missing);
  handle(library, "ompi_mpi_char", &t.charType, &missing);
  handle(library, "ompi_mpi_double", &t.doubleType, &missing);
  handle(library, "ompi_mpi_int32_t", &t.int32Type, &missing);
  handle(library, "ompi_mpi_int64_t", &t.int64Type, &missing);
  handle(library, "ompi_mpi_uint32_t", &t.uint32Type, &missing);
  handle(library, "ompi_mpi_uint64_t", &t.uint64Type, &missing);
  handle(library, "ompi_mpi_op_max", &t.maxOp, &missing);
  handle(library, "ompi_mpi_op_min", &t.minOp, &missing);
  handle(library, "ompi_mpi_op_sum", &t.sumOp, &missing);
  handle(library, "ompi_mpi_op_prod", &t.prodOp, &missing);
  handle(library, "ompi_mpi_op_bor", &t.bitOrOp, &missing);
  // One absent name fails the whole load. With MPI_Barrier and MPI_Wait both absent, the message
  // names MPI_Barrier, which is looked up first.
  if (!missing.empty()) {
    out.failure = "the message-passing library lacks " + missing;
    return out;
  }
  // The library stays open, since the table's pointers lead into it.
  out.ok = true;
  return out;
}

std::once_flag loadOnce;
std::atomic<Loaded*> loaded{nullptr};  // kept for the process once made

}  // namespace

bool loadMpi(std::string* message) {
  // Threads that arrive during the load wait in call_once, so the pointer is set by the time the
  // next line reads it. A failed load is stored too and is not tried again.
  std::call_once(loadOnce, [] { loaded.store(new Loaded(load()), std::memory_order_release); });
  const Loaded* l = loaded.load(std::memory_order_acquire);
  if (!l->ok && message != nullptr) *message = l->failure;
  return l->ok;
}

bool mpiLoaded() {
  // Null until the first load has finished, which counts as not loaded.
  const Loaded* l = loaded.load(std::memory_order_acquire);
  return l != nullptr && l->ok;
}

// The pointer is not tested here: before any loadMpi it is null, and after a failed one the table
// can hold null entries.
const MpiLibrary& mpi() { return loaded.load(std::memory_order_acquire)->table; }

}  // namespace host::grid
