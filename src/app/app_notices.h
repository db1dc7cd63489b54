#pragma once

class QWidget;

namespace quenda {

class ChatProvider;

// Shows the chat controller's failures to save a conversation as notices in `window`.
void showSaveFailuresAsToasts(ChatProvider& chat, QWidget* window);

} // namespace quenda
