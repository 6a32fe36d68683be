#pragma once

// What the public wrapper headers need to hold a libolm object without including libolm.

namespace matrix::e2ee::detail {

// One libolm object and the memory it lives in; defined in olm_support.h, for the wrappers' sources only.
class OlmObject;

} // namespace matrix::e2ee::detail
