// "Skills 管理" in the sidebar and the drawer opens the skills screen; with skills, the call cards
// under assistant messages tell skill calls apart.
#include "screens/chat_screen.h"

#include "screens/skills_screen.h"
#include "widgets/chat/chat_sidebar.h"
#include "widgets/chat/drawer.h"
#include "widgets/message/tool_call_texts.h"
#include "widgets/navigation/navigator.h"

namespace quenda {

namespace {

// Calls on a skill's files go to the skill card, except the loads of its manual, which no card
// shows.
ToolCallKind skillAwareCallKind(const ToolCall& call) {
    if (!SkillCallDetector::isSkillCall(call))
        return ToolCallKind::tool;
    return SkillCallDetector::isSkillMdLoad(call) ? ToolCallKind::hidden : ToolCallKind::skill;
}

} // namespace

void ChatScreen::setSkillProvider(SkillProvider* skills) {
    _skills = skills;
    setToolCallKindClassifier(skills ? &skillAwareCallKind : nullptr);
    for (ChatSidebar* sidebar : {_sidebar, _drawerSidebar}) {
        for (SidebarEntry* entry : sidebar->entries()) {
            if (entry->label() != QStringLiteral("Skills 管理"))
                continue;
            entry->setEnabled(skills != nullptr);
            disconnect(entry, &SidebarEntry::clicked, this, nullptr);
            connect(entry, &SidebarEntry::clicked, this, &ChatScreen::openSkillsScreen);
        }
    }
}

void ChatScreen::openSkillsScreen() {
    Navigator* navigator = Navigator::of(this);
    if (!_skills || !navigator || navigator->top() != this)
        return;
    if (isDrawerOpen())
        closeDrawer();
    navigator->push(new SkillsScreen(*_skills));
}

} // namespace quenda
