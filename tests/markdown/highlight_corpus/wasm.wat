(module
  ;; Imports a logging function from the host.
  (import "env" "log" (func $log (param i32)))
  (memory (export "memory") 1)
  (global $counter (mut i32) (i32.const 0))

  (func $add (export "add") (param $a i32) (param $b i32) (result i32)
    local.get $a
    local.get $b
    i32.add)

  (func $factorial (param $n i64) (result i64)
    (if (result i64) (i64.eqz (local.get $n))
      (then (i64.const 1))
      (else
        (i64.mul
          (local.get $n)
          (call $factorial (i64.sub (local.get $n) (i64.const 1)))))))

  (func (export "tick")
    (global.set $counter (i32.add (global.get $counter) (i32.const 1)))
    (call $log (global.get $counter)))

  (;; block comment ;)
  (data (i32.const 16) "hello\00")
  (table 2 funcref)
  (elem (i32.const 0) $add $factorial)
  (func $pi (result f64) (f64.const 3.14159))
)
