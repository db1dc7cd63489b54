#pragma once

#include "diagrams/core/diagram_pipeline.h"
#include "diagrams/sequence/sequence_model.h"

namespace quenda::diagrams {

// Lays a sequence diagram out in one pass from top to bottom: participants as columns, each
// event below the previous one. Participants stand far enough apart for the message labels and
// notes between them; notes beside the outer participants stay inside the drawing.
class SequenceLayout : public DiagramLayout<SequenceModel, SequenceLayoutModel> {
public:
    static constexpr double kMargin = 24;
    static constexpr double kParticipantGap = 60;
    static constexpr double kMinParticipantWidth = 80;
    static constexpr double kHeaderHeight = 36;
    static constexpr double kTitleRoom = 32;
    static constexpr double kMessageStep = 40;
    static constexpr double kSelfStep = 60;
    static constexpr double kSelfWidth = 55;
    static constexpr double kNoteMinWidth = 120;
    static constexpr double kNoteMaxTextWidth = 220;
    static constexpr double kNoteMinHeight = 32;
    static constexpr int kNoteMaxLines = 6;
    static constexpr double kNotePadX = 6;
    static constexpr double kNotePadY = 4;

    SequenceLayoutModel layout(const SequenceModel& model, const DiagramConstraints& constraints,
                               const MermaidDiagramTheme& theme) const override;

    static DiagramTextStyle participantStyle(const MermaidDiagramTheme& theme);
    static DiagramTextStyle messageStyle(const MermaidDiagramTheme& theme);
    static DiagramTextStyle noteStyle(const MermaidDiagramTheme& theme);
    static DiagramTextStyle blockStyle(const MermaidDiagramTheme& theme);
};

} // namespace quenda::diagrams
