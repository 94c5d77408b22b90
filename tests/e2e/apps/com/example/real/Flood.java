package com.example.real;

import java.io.PrintStream;
import java.nio.charset.StandardCharsets;

/**
 * Writes the number of mebibytes given as its first argument to System.out and then as many to
 * System.err, in lines of 64 bytes ("out 000000000000 xxx...\n", numbered from 0), then throws,
 * unless a second argument "return" asks it to end normally.
 */
public final class Flood {
    static final int LINE = 64;
    private static final int LINES_PER_BLOCK = 1024;

    private Flood() {
    }

    public static void main(String[] args) {
        long lines = Long.parseLong(args[0]) * 1024 * 1024 / LINE;
        write(System.out, "out", lines);
        write(System.err, "err", lines);
        Report.line("written", String.valueOf(lines));
        if (args.length > 1 && args[1].equals("return")) {
            return;
        }
        throw new IllegalStateException("flood over");
    }

    private static void write(PrintStream stream, String name, long lines) {
        byte[] block = new byte[LINE * LINES_PER_BLOCK];
        byte[] prefix = (name + " ").getBytes(StandardCharsets.US_ASCII);
        int used = 0;
        for (long i = 0; i < lines; i++) {
            int at = used;
            System.arraycopy(prefix, 0, block, at, prefix.length);
            long n = i;
            for (int d = 11; d >= 0; d--) {
                block[at + prefix.length + d] = (byte) ('0' + n % 10);
                n /= 10;
            }
            for (int k = prefix.length + 12; k < LINE - 1; k++) {
                block[at + k] = (byte) (k == prefix.length + 12 ? ' ' : 'x');
            }
            block[at + LINE - 1] = '\n';
            used += LINE;
            if (used == block.length) {
                stream.write(block, 0, used);
                used = 0;
            }
        }
        stream.write(block, 0, used);
        stream.flush();
    }
}
