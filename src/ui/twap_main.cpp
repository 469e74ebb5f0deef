#include "ui/gui_startup.h"
#include "platform/secret_memory.h"

int main(int argc, char** argv) {
  // The account's password is in memory from the login on: no core dump may hold it.
  twap::DisableCoreDumps(nullptr);
  return twap::RunGui(argc, argv);
}
