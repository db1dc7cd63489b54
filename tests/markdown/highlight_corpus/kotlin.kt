package com.example.notes

import kotlinx.coroutines.*
import java.time.Instant

/** A note with tags. */
data class Note(
    val id: Long,
    val title: String,
    val body: String = "",
    val tags: Set<String> = emptySet(),
    val created: Instant = Instant.now(),
)

sealed interface Result<out T> {
    data class Ok<T>(val value: T) : Result<T>
    data class Err(val message: String) : Result<Nothing>
}

interface NoteRepository {
    suspend fun find(id: Long): Note?
    suspend fun save(note: Note): Result<Note>
}

class InMemoryRepository : NoteRepository {
    private val notes = mutableMapOf<Long, Note>()
    private var nextId = 1L

    override suspend fun find(id: Long): Note? = notes[id]

    override suspend fun save(note: Note): Result<Note> {
        if (note.title.isBlank()) return Result.Err("title is empty")
        val saved = if (note.id == 0L) note.copy(id = nextId++) else note
        notes[saved.id] = saved
        return Result.Ok(saved)
    }
}

fun List<Note>.withTag(tag: String) = filter { tag in it.tags }

object Formatter {
    const val MAX = 80
    fun short(note: Note): String =
        "${note.id}: ${note.title.take(MAX)}" + if (note.tags.isNotEmpty()) " #${note.tags.joinToString(" #")}" else ""
}

fun main() = runBlocking {
    val repo: NoteRepository = InMemoryRepository()
    val jobs = (1..3).map { i ->
        async(Dispatchers.Default) { repo.save(Note(0, "Note $i", tags = setOf("t$i"))) }
    }
    jobs.awaitAll().forEach { result ->
        when (result) {
            is Result.Ok -> println(Formatter.short(result.value))
            is Result.Err -> System.err.println(result.message)
        }
    }
    val hex = 0xFF_EC_DE_5E
    val ratio = 2.5e-3f
    println("$hex $ratio ${'a'.code}")
}
