# One screen print: building the 30,457-byte stream, against the printer's own time for it.
dsoview_add_bench(bench_print bench_print.cpp)
