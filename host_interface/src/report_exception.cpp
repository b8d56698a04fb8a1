// reportException: one error report for the exception being handled.
#include <matlab/engine/exception.hpp>
#include <matlab/exception.hpp>
#include <matlab/mex/entry_points.hpp>

#include <exception>

namespace matlab::mex {

// Call only while an exception is being handled: with none active, the bare rethrow calls
// std::terminate. Only a MATLABException reports an identifier; every other case passes an empty
// one.
void reportException(abi::ErrorCallback onError) noexcept {
  const auto report = [onError](const char* message, const char* identifier) {
    // A null callback drops the report.
    if (onError != nullptr) onError(message, identifier);
  };
  try {
    throw;
  } catch (const engine::MATLABException& e) {
    // Caught before engine::Exception, its base, so the identifier is kept.
    report(e.getMessageText(), e.getMessageID());
  } catch (const engine::Exception& e) {
    report(e.what(), "");
  } catch (const matlab::Exception& e) {
    report(e.what(), "");
  } catch (const std::exception& e) {
    report(e.what(), "");
  } catch (...) {
    report("Unknown exception thrown.", "");
  }
}

}  // namespace matlab::mex
