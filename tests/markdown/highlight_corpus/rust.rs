use std::collections::HashMap;
use std::fmt;
use std::io::{self, BufRead};

/// A parsed command.
#[derive(Debug, Clone, PartialEq)]
pub enum Command {
    Set { key: String, value: i64 },
    Get(String),
    Delete(String),
    Quit,
}

#[derive(Debug)]
pub struct ParseError<'a> {
    line: &'a str,
    reason: &'static str,
}

impl fmt::Display for ParseError<'_> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "cannot parse {:?}: {}", self.line, self.reason)
    }
}

impl std::error::Error for ParseError<'_> {}

pub fn parse(line: &str) -> Result<Command, ParseError<'_>> {
    let mut parts = line.split_whitespace();
    match parts.next() {
        Some("set") => {
            let key = parts.next().ok_or(ParseError { line, reason: "missing key" })?;
            let value = parts
                .next()
                .and_then(|v| v.parse::<i64>().ok())
                .ok_or(ParseError { line, reason: "bad value" })?;
            Ok(Command::Set { key: key.to_owned(), value })
        }
        Some("get") => Ok(Command::Get(parts.next().unwrap_or_default().into())),
        Some("del") => Ok(Command::Delete(parts.collect::<Vec<_>>().join(" "))),
        Some("quit") | None => Ok(Command::Quit),
        Some(_) => Err(ParseError { line, reason: "unknown command" }),
    }
}

fn main() -> io::Result<()> {
    let mut store: HashMap<String, i64> = HashMap::with_capacity(16);
    let stdin = io::stdin();
    for line in stdin.lock().lines() {
        let line = line?;
        match parse(&line) {
            Ok(Command::Set { key, value }) => {
                store.insert(key, value);
            }
            Ok(Command::Get(key)) => println!("{}", store.get(&key).copied().unwrap_or(-1)),
            Ok(Command::Delete(key)) => {
                store.remove(&key);
            }
            Ok(Command::Quit) => break,
            Err(e) => eprintln!("error: {e}"),
        }
    }
    let raw = r#"a "raw" string"#;
    let bytes = b"bytes\n";
    let n = 0xFF_u8 as u32 + 1_000 + 2.5e3 as u32;
    let c = 'x';
    println!("{raw} {:?} {n} {c}", bytes);
    Ok(())
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn parses_set() {
        assert_eq!(parse("set a 1").unwrap(), Command::Set { key: "a".into(), value: 1 });
    }
}
