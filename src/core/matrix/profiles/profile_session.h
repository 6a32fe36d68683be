#pragma once

namespace matrix {
class Client;
}

namespace zv {

// What profiles, user search and media addresses need of the Matrix session: the current client, or null
// while there is none. Signed in means a client that the library reports logged in.
class ProfileSession
{
public:
    virtual ~ProfileSession() = default;

    virtual matrix::Client* currentClient() const = 0;
};

} // namespace zv
