package com.example.real;

/** Writes numbered lines to System.out and System.err in turn, then ends with the exit code of its first argument. */
public final class Console {
    private Console() {
    }

    public static void main(String[] args) {
        for (int i = 0; i < 200; i++) {
            (i % 2 == 0 ? System.out : System.err).println("line " + i);
        }
        System.out.print("last words without a newline");
        int code = args.length > 0 ? Integer.parseInt(args[0]) : 0;
        if (code != 0) {
            System.out.flush();
            System.exit(code);
        }
    }
}
