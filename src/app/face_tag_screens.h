#pragma once

namespace zv {

class ScreenRegistry;

// The face tag suggestions screen ("/ai/tag-suggestions") with its consent and enrolment pages.
void registerFaceTagScreens(ScreenRegistry& screens);

} // namespace zv
