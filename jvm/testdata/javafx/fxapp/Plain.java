package fxapp;

/** Neither a main nor a JavaFX application. */
public class Plain {
    public static void run(String[] args) {
    }
}
