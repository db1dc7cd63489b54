#pragma once

// Skills: folders holding a SKILL.md manual (and usually scripts and references) that the agent
// loads with its file tools. The records of a manual's header and of an installed skill, and the
// test that tells which tool calls work with a skill's files.

#include "models/message.h"

#include <QString>

namespace quenda {

// What a manual declares in its header.
struct SkillManifest {
    QString name; // never empty
    QString description;

    bool operator==(const SkillManifest&) const = default;
};

enum class SkillLevel {
    personal, // in the personal skills folder, offered in every workspace
    project,  // in the workspace's ".quenda/skills" folder
};

QString skillLevelName(SkillLevel level);

// One installed skill.
struct SkillMeta {
    QString name; // the manifest name, trimmed; keys the enable switch
    QString description;
    QString path; // the skill's folder as found on disk
    SkillLevel level = SkillLevel::personal;

    // "SkillMeta(" + name + ", " + level + ")"
    QString toString() const;

    bool operator==(const SkillMeta&) const = default;
};

// A folder in a skills folder whose SKILL.md could not be used; listed so that the user learns
// why the skill is missing and can remove it.
struct BrokenSkill {
    QString folderName;
    QString path;
    SkillLevel level = SkillLevel::personal;
    QString reason;

    bool operator==(const BrokenSkill&) const = default;
};

// Recognises the agent's tool calls on skill files: their "path" or, for "run_command", their
// "command" mentions ".quenda/skills" (with either separator).
class SkillCallDetector {
public:
    static constexpr const char* marker = ".quenda/skills";

    static bool isSkillCall(const ToolCall& call);
    // A call that loads a skill's manual: its path ends with "SKILL.md" inside a skills folder.
    static bool isSkillMdLoad(const ToolCall& call);
};

} // namespace quenda
