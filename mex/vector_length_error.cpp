// vector_length_error.cpp — the one thrower of the C++ runtime that the
// kinematics' std::vector reaches (a size beyond max_size(), as the
// solutions within limits and a path's layers are gathered), defined here
// for the Linux MEX files, which carry the runtime statically.
//
// The runtime's own definition shares its archive member with every other
// thrower, whose messages are std::string and bring the runtime's
// random-device code, and with it glibc 2.25 … 2.36 symbols, into the file
// (tools/check-mex-file refuses them). A size beyond max_size() cannot be
// allocated anyway: it fails as memory running out does, with std::bad_alloc,
// which every gateway reports with the host's "Not enough memory" message.
// The version script keeps the symbol local to the MEX file.
#include <new>
#include <vector>

namespace std {

[[noreturn]] void __throw_length_error(const char*) { throw std::bad_alloc(); }

}  // namespace std
