package com.example.real;

/** Writes numbered lines to System.out and System.err in turn, then ends with the exit code of its first argument. */
public final class Console {
    private Console() {
    }

    public static void main(String[] args) throws Exception {
        String hookFile = System.getProperty("console.hook");
        if (hookFile != null) {
            Runtime.getRuntime().addShutdownHook(new Thread(() -> write(hookFile, "hook ran")));
            write(System.getProperty("console.ready"), "ready");
            Thread.sleep(60000);
            return;
        }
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

    private static void write(String path, String text) {
        try {
            java.nio.file.Files.write(java.nio.file.Paths.get(path), text.getBytes("UTF-8"));
        } catch (java.io.IOException e) {
            throw new java.io.UncheckedIOException(e);
        }
    }
}
