#pragma once

class QWidget;

namespace quenda {

class ChatProvider;
class SettingsProvider;

// The notice shown while the settings of this run cannot be saved.
inline constexpr char kSettingsNotSavedNotice[] =
    "无法访问系统凭据存储中的配置密钥，本次运行的设置更改不会被保存";

// Shows the chat controller's failures to save a conversation as notices in `window`.
void showSaveFailuresAsToasts(ChatProvider& chat, QWidget* window);

// When the settings of this run cannot be saved (no configuration key), says so once the window
// shows and again after every change of the settings.
void showSettingsNotSavedNotices(SettingsProvider& settings, QWidget* window);

} // namespace quenda
