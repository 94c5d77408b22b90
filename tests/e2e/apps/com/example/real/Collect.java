package com.example.real;

/**
 * Prints "line 1" to "line N" (N its first argument) on System.out, asks for a collection
 * (System.gc(), which HotSpot logs while it runs under -Xlog:gc), prints "after the collection",
 * then throws out of main.
 */
public final class Collect {
    private Collect() {
    }

    public static void main(String[] args) {
        int lines = Integer.parseInt(args[0]);
        for (int i = 1; i <= lines; i++) {
            System.out.println("line " + i);
        }
        System.gc();
        System.out.println("after the collection");
        throw new IllegalStateException("boom after the collection");
    }
}
