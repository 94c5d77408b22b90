import java.io.File;
import java.io.FileOutputStream;

/** Writes the marker file named by its argument once main runs, and returns when the file is gone, so
 * that the memory of its process can be read from outside while main runs. */
public final class Resident {
    private Resident() {
    }

    public static void main(String[] args) throws Exception {
        File marker = new File(args[0]);
        new FileOutputStream(marker).close();
        while (marker.exists()) {
            Thread.sleep(5);
        }
    }
}
