#include "jvm/pe_machine.h"

namespace korvane {

std::uint16_t peMachine(const unsigned char* bytes, std::size_t size) { return pe::machineOf(bytes, size); }

} // namespace korvane
