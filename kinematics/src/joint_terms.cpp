/*
 * Exposes a joint vector's joint terms through the shared detail formula.
 */
#include <armkin/joint_terms.hpp>

#include "detail/joint_terms_formula.hpp"

namespace armkin {

// Pose and link frames use this same jointTermsOf, so terms match.
JointTerms computeJointTerms(const JointVector& q) noexcept { return detail::jointTermsOf(q); }

}  // namespace armkin
