#pragma once

namespace zv {

class ScreenRegistry;

// The photo editor ("/ai/editor", the picture's bytes as the navigation's "imageBytes").
void registerAiEditorScreens(ScreenRegistry& screens);

} // namespace zv
