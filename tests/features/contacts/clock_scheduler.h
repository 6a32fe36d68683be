#pragma once

#include "core/matrix/rooms/room_service_clock.h"
#include "features/contacts/logic/contact_list.h"

#include <memory>

namespace zv {

// The contact lists' and screens' scheduler on a clock the test moves.
class ClockScheduler final : public ContactListScheduler
{
public:
    explicit ClockScheduler(ManualRoomServiceClock& clock) : clock_(clock) {}

    std::unique_ptr<ContactListScheduledTask> schedule(std::chrono::milliseconds delay,
        std::function<void()> callback) override
    {
        class Task final : public ContactListScheduledTask
        {
        public:
            explicit Task(std::unique_ptr<RoomServiceTimer> timer) : timer_(std::move(timer)) {}
            void cancel() override { timer_->cancel(); }

        private:
            std::unique_ptr<RoomServiceTimer> timer_;
        };
        return std::make_unique<Task>(clock_.startTimer(delay, std::move(callback)));
    }

private:
    ManualRoomServiceClock& clock_;
};

} // namespace zv
