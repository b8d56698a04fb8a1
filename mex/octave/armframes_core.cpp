// armframes_core for GNU Octave — F = armframes_core(q): the 4×4×7 double
// array of the arm's link frames for the joint angles q(1:6, 1), radians
// (armkin/link_frames.hpp), the compiled core under armframes.m, which checks
// q first. q is read as armpose reads it (octave_gateway.hpp has the call
// contract); the bits are those of the MATLAB edition's armframes_core.
#include "octave_gateway.hpp"

#include "armframes_core_help.hpp"

#include <armkin/link_frames.hpp>

#include <cstddef>

ARMKIN_DEFUN_DLD(armframes_core, args, , kHelpText) {
  return armkin::octfile::answer("armframes_core", [&] {
    const armkin::LinkFrames F = armkin::computeLinkFrames(armkin::octfile::jointAngles(args));
    // Column-major, page after page, as Octave stores an N-d array.
    NDArray result(dim_vector(4, 4, static_cast<octave_idx_type>(F.size())));
    double* out = result.fortran_vec();
    for (std::size_t p = 0; p < F.size(); ++p) {
      for (int c = 1; c <= 4; ++c) {
        for (int r = 1; r <= 4; ++r) {
          out[p * 16 + static_cast<std::size_t>(c - 1) * 4 + static_cast<std::size_t>(r - 1)] = F[p](r, c);
        }
      }
    }
    return octave_value(result);
  });
}
