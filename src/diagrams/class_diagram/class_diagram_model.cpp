/*
 * Gives the class diagram model its lookups and member text. ClassMap keeps entities in a list in
 * first-seen order, with a hash from id to list index that find, ensure and insertOrReplace keep
 * in step. classMemberDisplay turns one parsed member into the line drawn in a class box.
 */
#include "diagrams/class_diagram/class_diagram_model.h"

namespace quenda::diagrams {

QList<ClassMember> ClassEntity::fields() const {
    QList<ClassMember> result;
    for (const ClassMember& m : members) {
        if (!m.isMethod)
            result.append(m);
    }
    return result;
}

QList<ClassMember> ClassEntity::methods() const {
    QList<ClassMember> result;
    for (const ClassMember& m : members) {
        if (m.isMethod)
            result.append(m);
    }
    return result;
}

// Pointers and references handed out here point into _items, so a later append by ensure or
// insertOrReplace may move the entity they refer to.
ClassEntity* ClassMap::find(const QString& id) {
    const qsizetype i = _index.value(id, -1);
    return i < 0 ? nullptr : &_items[i];
}

const ClassEntity* ClassMap::find(const QString& id) const {
    const qsizetype i = _index.value(id, -1);
    return i < 0 ? nullptr : &_items[i];
}

ClassEntity& ClassMap::ensure(const QString& id) {
    if (ClassEntity* existing = find(id))
        return *existing;
    ClassEntity entity;
    entity.id = id;
    entity.label = id;
    _index.insert(id, _items.size());
    _items.append(entity);
    return _items.back();
}

// Replacing keeps the entity's first-seen position; the whole entity is overwritten, members
// included.
void ClassMap::insertOrReplace(const ClassEntity& entity) {
    if (ClassEntity* existing = find(entity.id)) {
        *existing = entity;
        return;
    }
    _index.insert(entity.id, _items.size());
    _items.append(entity);
}

QString classMemberDisplay(const ClassMember& member) {
    QString text;
    if (member.hasVisibility) {
        switch (member.visibility) {
        case MemberVisibility::public_:
            text += u'+';
            break;
        case MemberVisibility::private_:
            text += u'-';
            break;
        case MemberVisibility::protected_:
            text += u'#';
            break;
        case MemberVisibility::package:
            text += u'~';
            break;
        }
    }
    // A private field with type List~int~ and text items gives "-List<int> items"; a method
    // getName() with type String and no visibility symbol gives "getName() String".
    if (!member.isMethod && member.type)
        text += *member.type + u' ';
    text += member.text;
    if (member.isMethod && member.type)
        text += u' ' + *member.type;
    // Generics are written with tildes: List~int~ reads List<int>.
    static const QRegularExpression generic(QStringLiteral("~([^~]*)~"));
    if (text.contains(u'~'))
        text.replace(generic, QStringLiteral("<\\1>"));
    return text;
}

} // namespace quenda::diagrams
