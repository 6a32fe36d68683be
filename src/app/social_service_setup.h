#pragma once

namespace zv {

class MatrixSocialService;

// The process's social service with the deployment's settings (the legacy company feed room, the social
// administrators) applied, and the in-app banners told which rooms are social. Configures once.
MatrixSocialService& configuredSocialService();

} // namespace zv
