// The message-passing library (Open MPI), loaded when a grid first needs it. The executable does
// not link it: a command without a grid then neither maps its libraries nor binds their symbols
// as it starts, which cost each command a few milliseconds. The grid's code calls the library
// through this table, and names its predefined handles (which mpi.h makes references to the
// library's objects) through it too.
#pragma once

#include <mpi.h>

#include <string>

namespace host::grid {

struct MpiLibrary {
  decltype(&MPI_Abort) Abort;
  decltype(&MPI_Allgather) Allgather;
  decltype(&MPI_Allreduce) Allreduce;
  decltype(&MPI_Alltoall) Alltoall;
  decltype(&MPI_Alltoallv) Alltoallv;
  decltype(&MPI_Barrier) Barrier;
  decltype(&MPI_Bcast) Bcast;
  decltype(&MPI_Cancel) Cancel;
  decltype(&MPI_Comm_disconnect) Comm_disconnect;
  decltype(&MPI_Comm_free) Comm_free;
  decltype(&MPI_Comm_get_parent) Comm_get_parent;
  decltype(&MPI_Comm_rank) Comm_rank;
  decltype(&MPI_Comm_set_errhandler) Comm_set_errhandler;
  decltype(&MPI_Comm_size) Comm_size;
  decltype(&MPI_Comm_spawn) Comm_spawn;
  decltype(&MPI_Error_string) Error_string;
  decltype(&MPI_Finalize) Finalize;
  decltype(&MPI_Finalized) Finalized;
  decltype(&MPI_Gather) Gather;
  decltype(&MPI_Get_count) Get_count;
  decltype(&MPI_Ibarrier) Ibarrier;
  decltype(&MPI_Improbe) Improbe;
  decltype(&MPI_Info_create) Info_create;
  decltype(&MPI_Info_free) Info_free;
  decltype(&MPI_Info_set) Info_set;
  decltype(&MPI_Init_thread) Init_thread;
  decltype(&MPI_Initialized) Initialized;
  decltype(&MPI_Intercomm_merge) Intercomm_merge;
  decltype(&MPI_Iprobe) Iprobe;
  decltype(&MPI_Irecv) Irecv;
  decltype(&MPI_Isend) Isend;
  decltype(&MPI_Mrecv) Mrecv;
  decltype(&MPI_Recv) Recv;
  decltype(&MPI_Reduce) Reduce;
  decltype(&MPI_Request_free) Request_free;
  decltype(&MPI_Scatter) Scatter;
  decltype(&MPI_Send) Send;
  decltype(&MPI_Test) Test;
  decltype(&MPI_Test_cancelled) Test_cancelled;
  decltype(&MPI_Type_size) Type_size;
  decltype(&MPI_Wait) Wait;

  MPI_Comm commWorld, commSelf, commNull;
  MPI_Request requestNull;
  MPI_Message messageNull;
  MPI_Info infoNull;
  MPI_Errhandler errorsReturn;
  MPI_Datatype byteType, charType, doubleType, int32Type, int64Type, uint32Type, uint64Type;
  MPI_Op maxOp, minOp, sumOp, prodOp, bitOrOp;
};

// Loads the library on the first call (from any thread); false, with the reason in *message
// when given, when it cannot be loaded or lacks a name.
bool loadMpi(std::string* message = nullptr);
// Whether an earlier loadMpi succeeded.
bool mpiLoaded();
// The table; only after loadMpi succeeded.
const MpiLibrary& mpi();

}  // namespace host::grid
