#pragma once

namespace zv {

class MatrixService;
class MatrixSocialService;

// The process's social service with the deployment's settings (the legacy company feed room, the social
// administrators) applied, and the in-app banners told which rooms are social. Configures once.
MatrixSocialService& configuredSocialService();
// The same, reading the client of `matrix` from now on (the room service's set-up gives its own).
MatrixSocialService& configuredSocialService(MatrixService& matrix);

} // namespace zv
